#pragma once
// The text of an INI file as lines, read by the private-profile rules and
// edited in place: lines an edit does not touch keep their bytes exactly.
//
// Rules: leading blanks are ignored; a line starting with ";" is a comment;
// "[name]" starts a section; any other non-blank line is an entry "key=value"
// (key and value trimmed of blanks, one pair of matching quotes around the
// value removed); a line without "=" is a key without a value. Section and key
// names compare case-insensitively and the first match wins: a later section
// of the same name, or a later key of the same name in the first section, is
// never seen. Lines before the first section belong to no section. The names
// a caller asks for are trimmed of blanks as the file's names are.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::util {

class IniDocument {
 public:
  explicit IniDocument(std::string_view bytes = {});

  // The file's bytes after any edits.
  std::string Bytes() const;

  // Every section name once, in file order, spelled as first written.
  std::vector<std::wstring> SectionNames() const;
  // The key names of the first matching section, or none when it is missing.
  std::optional<std::vector<std::wstring>> KeyNames(const std::wstring& section) const;
  // The value of the key, or none when the section, the key or its "=" is missing.
  std::optional<std::wstring> Value(const std::wstring& section, const std::wstring& key) const;

  // Replaces the key's line, adds the key after the section's last entry, or
  // adds the section with the key at the end of the file.
  void SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  // Removes every line the key's lookup could find in the first matching
  // section. True when something was removed.
  bool DeleteKey(const std::wstring& section, const std::wstring& key);
  // Removes every section of that name with all its lines. True when something was removed.
  bool DeleteSection(const std::wstring& section);

  // Whether a text can be written as a section name, key or value without
  // changing the file's structure (no line breaks; no "]" in a section name;
  // no "=" in a key, nor a leading "[" or ";").
  static bool IsWritableSection(const std::wstring& section);
  static bool IsWritableKey(const std::wstring& key);
  static bool IsWritableValue(const std::wstring& value);

 private:
  enum class Kind { kBlank, kComment, kSection, kEntry };
  struct Line {
    std::string content;  // without its line ending
    std::string ending;   // "\r\n", "\n", or "" for a last line without one
    Kind kind = Kind::kBlank;
    std::wstring name;                  // section or key name, trimmed
    std::optional<std::wstring> value;  // entries with "=" only
  };

  static Line Parse(std::string content, std::string ending);
  // [first, end) line indexes of the first section with the name, or none.
  std::optional<std::pair<size_t, size_t>> FindSection(const std::wstring& section) const;
  size_t SectionEnd(size_t header) const;
  void AppendLine(const std::string& content);
  // Gives the last line, which may have none, a line ending before another
  // line follows it.
  void Terminate(Line& line) const;

  bool bom_ = false;
  std::string newline_ = "\n";
  std::vector<Line> lines_;
};

}  // namespace orvex::util
