// The utility library's INI documents: the uninstaller reads and edits INI
// files it finds on the user's disk. Reading must take any bytes; an edit
// must do what it says and leave every other line as it was.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "uninstaller/util/registry/ini_document.h"

namespace {

using orvex::util::IniDocument;

// Texts of the edits: bytes taken as Latin-1 code points, which is enough to
// reach every rule and every character class the writer checks.
std::wstring Wide(std::string_view bytes) {
  std::wstring out;
  for (const char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

}  // namespace

ORVEX_FUZZ_TARGET("util_ini") {
  orvex::fuzz::FuzzInput input(data, size);
  const uint8_t operation = input.Byte();
  const std::wstring section = Wide(input.Field());
  const std::wstring key = Wide(input.Field());
  const std::wstring value = Wide(input.Field());
  const std::string_view text = input.Rest();

  IniDocument document(text);
  // Untouched, a document writes back its bytes exactly.
  ORVEX_FUZZ_CHECK(document.Bytes() == text);
  for (const auto& name : document.SectionNames()) {
    const auto keys = document.KeyNames(name);
    ORVEX_FUZZ_CHECK(keys.has_value());
    for (const auto& k : *keys) (void)document.Value(name, k);
  }

  switch (operation % 3) {
    case 0: {
      if (!IniDocument::IsWritableSection(section) || !IniDocument::IsWritableKey(key) ||
          !IniDocument::IsWritableValue(value))
        break;
      const std::vector<std::wstring> before = document.SectionNames();
      document.SetValue(section, key, value);
      const auto read = document.Value(section, key);
      ORVEX_FUZZ_CHECK(read.has_value());
      // Values are read trimmed and with one pair of quotes taken off; any
      // other value reads back as written.
      const bool plain = value.empty() ||
                         (value.front() != L' ' && value.front() != L'\t' && value.back() != L' ' &&
                          value.back() != L'\t' && value.front() != L'"' && value.front() != L'\'');
      if (plain) ORVEX_FUZZ_CHECK(*read == value);
      // The written document reads the same once more.
      IniDocument reread(document.Bytes());
      ORVEX_FUZZ_CHECK(reread.Value(section, key) == read);
      ORVEX_FUZZ_CHECK(reread.SectionNames().size() >= before.size());
      break;
    }
    case 1: {
      document.DeleteKey(section, key);
      ORVEX_FUZZ_CHECK(!document.Value(section, key).has_value());
      IniDocument reread(document.Bytes());
      ORVEX_FUZZ_CHECK(!reread.Value(section, key).has_value());
      break;
    }
    case 2: {
      document.DeleteSection(section);
      ORVEX_FUZZ_CHECK(!document.KeyNames(section).has_value());
      IniDocument reread(document.Bytes());
      ORVEX_FUZZ_CHECK(!reread.KeyNames(section).has_value());
      break;
    }
  }
  return 0;
}
