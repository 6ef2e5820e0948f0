/*
 * Splits the text of an INI file into lines, classifies each one and answers lookups by scanning
 * them in file order. Parse derives a line's kind, name and value, while its raw content and
 * ending are kept, so Bytes can join untouched lines back exactly as they came. FindSection gives
 * the line range that key lookups and edits work within. Edits change the line list in place, so a
 * range found earlier no longer holds after a line is inserted or erased.
 */
#include "uninstaller/util/registry/ini_document.h"

#include "uninstaller/util/registry/name_fold.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

// Taken off before the first line is parsed, since a "[" or ";" behind it would not be seen as the
// line's first character; Bytes puts it back.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The result points into the caller's text and lives only as long as that does. A CR is not a
// blank here.
std::string_view Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::wstring Wide(std::string_view utf8) { return Utf8ToWide(std::string(utf8)); }

std::wstring TrimBlanks(const std::wstring& name) {
  const size_t begin = name.find_first_not_of(L" \t");
  if (begin == std::wstring::npos) return {};
  const size_t end = name.find_last_not_of(L" \t");
  return name.substr(begin, end - begin + 1);
}

// Names in the file are read trimmed of blanks, so the names asked for are
// trimmed as well: a key written as "key " must be found again as "key ",
// not appended a second time under a name no lookup matches. The file's
// name is trimmed again because a zero byte in a line ends its name early,
// possibly after blanks.
bool SameLookupName(const std::wstring& inFile, const std::wstring& asked) {
  return SameName(TrimBlanks(inFile), TrimBlanks(asked));
}

// A lone CR counts too: at the end of a value and followed by "\n", it would be read back as half
// of a CRLF.
bool HasLineBreak(const std::wstring& text) {
  return text.find_first_of(L"\r\n") != std::wstring::npos;
}

}  // namespace

IniDocument::IniDocument(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    bom_ = true;
    bytes.remove_prefix(kUtf8Bom.size());
  }
  // "a\r\nb" gives "a" with ending "\r\n" and "b" with none. A final line break adds no empty
  // line, because start then equals the size.
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t nl = bytes.find('\n', start);
    std::string_view line =
        bytes.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string ending = nl == std::string_view::npos ? "" : "\n";
    if (!ending.empty() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      ending = "\r\n";
    }
    // New lines follow the first line ending the file uses.
    if (lines_.empty() && !ending.empty()) newline_ = ending;
    lines_.push_back(Parse(std::string(line), ending));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

IniDocument::Line IniDocument::Parse(std::string content, std::string ending) {
  Line line;
  line.content = std::move(content);
  line.ending = std::move(ending);
  // The view refers to line.content, so it is taken only after the text has been moved there.
  const std::string_view text = Trim(line.content);
  if (text.empty()) {
    line.kind = Kind::kBlank;
  } else if (text.front() == ';') {
    line.kind = Kind::kComment;
  } else if (text.front() == '[') {
    line.kind = Kind::kSection;
    // "[ a ] x" has its "]" at 4, so three characters from 1 are taken and trimmed to "a"; the
    // rest is ignored. Without "]" the name runs to the line's end.
    const size_t close = text.find(']');
    line.name = Wide(
        Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
  } else {
    line.kind = Kind::kEntry;
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c".
    const size_t equals = text.find('=');
    line.name = Wide(Trim(text.substr(0, equals)));
    if (equals != std::string_view::npos) {
      std::string_view value = Trim(text.substr(equals + 1));
      // The size check keeps a single quote character from matching itself. Blanks inside the
      // quotes survive, as the value is not trimmed again.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      line.value = Wide(value);
    }
  }
  return line;
}

std::string IniDocument::Bytes() const {
  std::string bytes = bom_ ? std::string(kUtf8Bom) : std::string();
  for (const auto& line : lines_) bytes += line.content + line.ending;
  return bytes;
}

size_t IniDocument::SectionEnd(size_t header) const {
  size_t end = header + 1;
  while (end < lines_.size() && lines_[end].kind != Kind::kSection) ++end;
  return end;
}

std::optional<std::pair<size_t, size_t>> IniDocument::FindSection(
    const std::wstring& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && SameLookupName(lines_[i].name, section)) {
      return std::make_pair(i, SectionEnd(i));
    }
  }
  return std::nullopt;
}

std::vector<std::wstring> IniDocument::SectionNames() const {
  std::vector<std::wstring> names;
  for (const auto& line : lines_) {
    if (line.kind != Kind::kSection) continue;
    bool seen = false;
    for (const auto& name : names) seen = seen || SameName(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

// An existing section without entries gives an empty list, not none; HasIniSection relies on the
// difference. Repeated keys are listed each time.
std::optional<std::vector<std::wstring>> IniDocument::KeyNames(const std::wstring& section) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  std::vector<std::wstring> keys;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Kind::kEntry) keys.push_back(lines_[i].name);
  }
  return keys;
}

std::optional<std::wstring> IniDocument::Value(const std::wstring& section,
                                               const std::wstring& key) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  // The first matching entry decides even without "=": "k" followed by "k=1" gives none.
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Kind::kEntry && SameLookupName(lines_[i].name, key))
      return lines_[i].value;
  }
  return std::nullopt;
}

void IniDocument::Terminate(Line& line) const {
  if (!line.ending.empty()) return;
  // A last line may end in a lone CR. Followed by a bare LF, that CR would
  // be read back as part of a CRLF and the line would change its meaning
  // ("[\r" names the section "\r", "[" the section ""); a CRLF after it
  // keeps the CR in the line.
  const bool endsInCr = !line.content.empty() && line.content.back() == '\r';
  line.ending = endsInCr ? "\r\n" : newline_;
}

void IniDocument::AppendLine(const std::string& content) {
  if (!lines_.empty()) Terminate(lines_.back());
  lines_.push_back(Parse(content, newline_));
}

void IniDocument::SetValue(const std::wstring& section, const std::wstring& key,
                           const std::wstring& value) {
  const auto range = FindSection(section);
  if (!range) {
    AppendLine("[" + WideToUtf8(section) + "]");
    AppendLine(WideToUtf8(key) + "=" + WideToUtf8(value));
    return;
  }
  // Starting at the header puts the first key of an empty section directly below it. Blank lines
  // and comments after the last entry stay below the new key.
  size_t insert_after = range->first;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    Line& line = lines_[i];
    if (line.kind != Kind::kEntry) continue;
    if (SameLookupName(line.name, key)) {
      // The key keeps the spelling it has in the file.
      line = Parse(WideToUtf8(line.name) + "=" + WideToUtf8(value), line.ending);
      return;
    }
    insert_after = i;
  }
  Line added = Parse(WideToUtf8(key) + "=" + WideToUtf8(value), newline_);
  // The line before the new one may be the file's last, without an ending; "a=1" and "b=2" would
  // otherwise join as "a=1b=2".
  Terminate(lines_[insert_after]);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_after + 1), std::move(added));
}

bool IniDocument::DeleteKey(const std::wstring& section, const std::wstring& key) {
  const auto range = FindSection(section);
  if (!range) return false;
  bool removed = false;
  // Runs backwards so that an erase shifts only lines already visited. With the header at 4 and
  // the end at 7, it visits 6 and 5.
  for (size_t i = range->second; i-- > range->first + 1;) {
    if (lines_[i].kind == Kind::kEntry && SameLookupName(lines_[i].name, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  return removed;
}

bool IniDocument::DeleteSection(const std::wstring& section) {
  bool removed = false;
  // Searches afresh after each erase because the indexes have moved. Stopping at the first match
  // would bring a later section of the same name into view.
  while (const auto range = FindSection(section)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->second));
    removed = true;
  }
  return removed;
}

// "a]b" would be read back as "a".
bool IniDocument::IsWritableSection(const std::wstring& section) {
  return !HasLineBreak(section) && section.find(L']') == std::wstring::npos;
}

// Blanks are skipped before the first character is judged, as Parse does, so " ;x" is refused like
// ";x". An empty or all-blank key is refused as well.
bool IniDocument::IsWritableKey(const std::wstring& key) {
  const size_t first = key.find_first_not_of(L" \t");
  const bool starts_structure =
      first != std::wstring::npos && (key[first] == L'[' || key[first] == L';');
  return !HasLineBreak(key) && key.find(L'=') == std::wstring::npos && !starts_structure &&
         first != std::wstring::npos;
}

// An "=" is allowed, since the one written after the key comes first and does the splitting.
bool IniDocument::IsWritableValue(const std::wstring& value) { return !HasLineBreak(value); }

}  // namespace orvex::util
