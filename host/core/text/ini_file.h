#pragma once
// Read-only INI files with the rules of Windows private-profile reading:
// section and key names compare without regard to ASCII case, the first
// section and the first key of a name win, lines starting with ";" are
// comments, names and values are trimmed of spaces and tabs, and a value in
// matching single or double quotes loses the quotes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class IniFile {
 public:
  // Parses UTF-8 text (a UTF-8 byte-order mark is skipped).
  static IniFile Parse(std::string_view utf8Text);

  // Reads a file: a UTF-8 or UTF-16LE byte-order mark decides its encoding,
  // else it is in the locale's character set. No file, or one that cannot be
  // read, gives nothing.
  static std::optional<IniFile> Load(const std::filesystem::path& path);

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
};

}  // namespace orvex
