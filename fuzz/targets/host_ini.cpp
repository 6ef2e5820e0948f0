// The host's INI reader: Config.ini ships beside the program or in the
// package, written by the product's author or by anyone who can write there.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/core/text/ini_file.h"

namespace {

// A file per process, reused by every input.
const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("orvex-fuzz-host-ini-" + std::to_string(::getpid()) + ".ini");
  return path;
}

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ignored;
    std::filesystem::remove(ScratchFile(), ignored);
  }
};

}  // namespace

ORVEX_FUZZ_TARGET("host_ini") {
  orvex::fuzz::FuzzInput input(data, size);
  const uint8_t options = input.Byte();
  const std::string section(input.Field());
  const std::string key(input.Field());
  const std::string_view text = input.Rest();

  const orvex::IniFile parsed = orvex::IniFile::Parse(text);
  const auto found = parsed.Find(section, key);
  const std::string value = parsed.GetString(section, key, "default");
  ORVEX_FUZZ_CHECK(found ? value == *found : value == "default");
  if (found) ORVEX_FUZZ_CHECK(found->size() <= text.size());

  if ((options & 1) != 0) {
    // From a file: the byte-order mark decides between UTF-8, UTF-16LE and
    // the locale's set.
    static RemoveAtExit cleanup;
    {
      std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const auto loaded = orvex::IniFile::Load(ScratchFile());
    if (loaded) (void)loaded->Find(section, key);
  }
  return 0;
}
