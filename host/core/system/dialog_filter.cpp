/*
 * Parses "name|patterns" pairs into file filters, splitting at "|" and then at ";", and rewrites
 * each pattern so its letters match in either case.
 */
#include "host/core/system/dialog_filter.h"

#include <cctype>

namespace orvex::system {
namespace {

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // The parts are views into the caller's text and must not outlive it; empty parts are kept, so
    // names and patterns stay paired.
    parts.push_back(text.substr(start, end == text.npos ? text.npos : end - start));
    if (end == text.npos) return parts;
    start = end + 1;
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string CaseInsensitiveGlob(std::string_view pattern) {
  if (pattern == "*.*") return "*";
  // Wrapping letters inside an existing bracket set would break it, so such a pattern stays as
  // written.
  if (pattern.find('[') != pattern.npos) return std::string(pattern);
  std::string glob;
  for (char c : pattern) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact; "*.txt" becomes
    // "*.[tT][xX][tT]".
    if (std::isalpha(u) != 0 && u < 0x80) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

std::vector<FileFilter> ParseDialogFilter(std::string_view text) {
  if (text.empty()) text = "*.*";
  const std::vector<std::string_view> parts = SplitAt(text, '|');
  std::vector<FileFilter> filters;
  for (size_t i = 0; i < parts.size(); i += 2) {
    FileFilter filter;
    filter.name = std::string(parts[i]);
    // A last part without a partner is both name and patterns.
    const std::string_view patterns = i + 1 < parts.size() ? parts[i + 1] : parts[i];
    for (std::string_view pattern : SplitAt(patterns, ';')) {
      pattern = Trimmed(pattern);
      if (!pattern.empty()) filter.patterns.push_back(CaseInsensitiveGlob(pattern));
    }
    if (filter.patterns.empty()) continue;
    if (filter.name.empty()) filter.name = std::string(patterns);
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace orvex::system
