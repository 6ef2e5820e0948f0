// The application package: a ZIP, 7z or RAR archive anyone can hand a user.
// The first input byte chooses whether the package is opened with a password
// (encrypted seeds use "secret"); the rest is the package's bytes, opened as
// the host opens its package, with the reader chosen from the signature.
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/core/package/package_table.h"
#include "host/core/package/stream_reader.h"

namespace {

// Far below the host's own ceiling: the fuzzer's memory limit must catch
// what the reader allocates beside the unpacked bytes, not those bytes.
constexpr std::uint64_t kUnpackLimit = std::uint64_t{64} << 20;

}  // namespace

ORVEX_FUZZ_TARGET("package_archive") {
  orvex::fuzz::FuzzInput input(data, size);
  const uint8_t options = input.Byte();
  const std::string_view bytes = input.Rest();
  const std::string password = (options & 1) != 0 ? "secret" : "";

  orvex::PackageTable table;
  table.SetUnpackLimit(kUnpackLimit);
  try {
    table.Mount("/app",
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                password);
  } catch (const orvex::PackageError&) {
    ORVEX_FUZZ_CHECK(table.Size() == 0);
    return 0;
  }
  std::uint64_t total = 0;
  for (const auto& entry : table.Entries()) {
    // Every entry is found again under its own name, and read (ZIP entries
    // are inflated here, on their first read).
    const orvex::VFStream stream = table.GetVFStream(entry.Name);
    ORVEX_FUZZ_CHECK(stream != nullptr);
    ORVEX_FUZZ_CHECK(stream->size() <= kUnpackLimit);
    total += stream->size() + entry.Name.size();
    orvex::VFStreamReader reader(stream);
    char buffer[64];
    reader.Seek(-8, orvex::VFStreamReader::Origin::End);
    ORVEX_FUZZ_CHECK(reader.Read(buffer, sizeof buffer) <= 8);
  }
  ORVEX_FUZZ_CHECK(total <= kUnpackLimit + 4096 * table.Size());
  return 0;
}
