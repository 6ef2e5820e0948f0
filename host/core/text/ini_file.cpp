/*
 * Parses INI text into sections and entries that own their strings, then answers lookups by
 * scanning them in file order. Load brings the file's bytes to UTF-8 first, so Parse handles a
 * single encoding. Repeated sections and keys are all stored; the first-wins rule is applied in
 * Find.
 */
#include "host/core/text/ini_file.h"

#include <strings.h>
#include <fstream>
#include <iterator>

#include "host/core/text/locale_charset.h"

namespace orvex {
namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  // An empty view may have no data at all, and strncasecmp must never see a
  // null pointer, not even for no bytes.
  if (a.size() != b.size()) return false;
  return a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Unquote(std::string_view value) {
  // Removes one pair at most; the size test keeps a lone quote character from counting as both
  // ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  IniFile ini;
  Section* current = nullptr;
  while (!text.empty()) {
    // Either character ends a line, so CRLF yields an extra empty line, which is skipped below.
    const auto end = text.find_first_of("\r\n");
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') {
      continue;
    }
    if (line.front() == '[') {
      // Text after the bracket is ignored, and without a closing bracket the rest of the line is
      // the name: "[ Main ] x" and "[Main" both name "Main".
      const auto close = line.find(']');
      ini.sections_.push_back(
          {std::string(Trim(line.substr(
               1, close == std::string_view::npos ? std::string_view::npos : close - 1))),
           {}});
      // Taken anew after each push_back, since growth of the vector can move the sections and
      // invalidate the earlier pointer.
      current = &ini.sections_.back();
      continue;
    }
    const auto equals = line.find('=');
    // Lines before the first section and lines without "=" hold no value.
    if (current == nullptr || equals == std::string_view::npos) {
      continue;
    }
    // Only the first "=" splits, so "a=b=c" has the value "b=c". Trimming comes before unquoting,
    // which preserves spaces inside the quotes.
    current->entries.push_back({std::string(Trim(line.substr(0, equals))),
                                std::string(Unquote(Trim(line.substr(equals + 1))))});
  }
  return ini;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return Parse(bytes);
  }
  if (bytes.starts_with("\xFF\xFE")) {
    // The two mark bytes are cut off and the byte order is named explicitly, so no mark reaches
    // the first line.
    return Parse(CharsetToUtf8(std::string_view(bytes).substr(2), "UTF-16LE"));
  }
  return Parse(FromLocaleCharset(bytes));
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  for (const Section& s : sections_) {
    if (!SameName(s.name, section)) {
      continue;
    }
    for (const Entry& e : s.entries) {
      if (SameName(e.key, key)) {
        return e.value;
      }
    }
    return std::nullopt;  // only the first section of a name is consulted
  }
  return std::nullopt;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
  // A key that is present with an empty value gives the empty text, not the default.
  auto value = Find(section, key);
  return value ? *value : std::string(defaultValue);
}

}  // namespace orvex
