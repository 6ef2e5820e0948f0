/*
 * Decides which paths a list of patterns leaves out. Add strips a pattern's marks into the flags
 * of a Rule and appends it; Excludes later runs through the rules in that order, testing the last
 * name or the whole path. Match does the comparing: it consumes pattern and path from the front,
 * calls itself to try the lengths a star may take, and hands brackets to ClassMatches.
 */
#include "tools/pack/pack_excludes.h"

namespace orvex::pack {
namespace {

// "[...]" at the start of `pattern` against `c`; `length` receives the
// class's length, 0 when the bracket is not closed (then it is a plain "[").
bool ClassMatches(std::string_view pattern, char c, std::size_t& length) {
  std::size_t i = 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool matched = false;
  const std::size_t first = i;
  for (; i < pattern.size(); ++i) {
    // A "]" directly after the opening is an ordinary member, so "[]a]" matches "]" or "a".
    if (pattern[i] == ']' && i > first) {
      length = i + 1;
      return matched != negated;
    }
    // A "-" just before the closing bracket is no range: "[a-]" matches "a" or "-".
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      if (c >= pattern[i] && c <= pattern[i + 2]) matched = true;
      i += 2;
    } else if (pattern[i] == c) {
      matched = true;
    }
  }
  length = 0;
  return false;
}

bool Match(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    if (p.substr(0, 2) == "**") {
      std::size_t stars = 0;
      while (stars < p.size() && p[stars] == '*') ++stars;
      std::string_view rest = p.substr(stars);
      if (rest.empty()) return true;
      if (rest.front() == '/') {
        // "**/" matches no folder or any number of them.
        rest.remove_prefix(1);
        if (Match(rest, s)) return true;
        for (std::size_t i = 0; i < s.size(); ++i)
          if (s[i] == '/' && Match(rest, s.substr(i + 1))) return true;
        return false;
      }
      for (std::size_t i = 0; i <= s.size(); ++i)
        if (Match(rest, s.substr(i))) return true;
      return false;
    }
    const char c = p.front();
    if (c == '*') {
      const std::string_view rest = p.substr(1);
      for (std::size_t i = 0; i <= s.size(); ++i) {
        if (Match(rest, s.substr(i))) return true;
        if (i < s.size() && s[i] == '/') break;
      }
      return false;
    }
    if (s.empty()) return false;
    if (c == '?') {
      if (s.front() == '/') return false;
      p.remove_prefix(1);
    } else if (c == '[') {
      std::size_t length = 0;
      const bool matched = s.front() != '/' && ClassMatches(p, s.front(), length);
      // The length is also 0 when the character is "/", because ClassMatches was not called; the
      // test for "[" then rejects it.
      if (length == 0) {
        if (s.front() != '[') return false;
        p.remove_prefix(1);
      } else {
        if (!matched) return false;
        p.remove_prefix(length);
      }
    } else {
      // A backslash makes the next character literal, so "\*" matches only "*"; at the very end of
      // a pattern it stands for itself.
      if (c == '\\' && p.size() > 1) p.remove_prefix(1);
      if (p.front() != s.front()) return false;
      p.remove_prefix(1);
    }
    s.remove_prefix(1);
  }
  return s.empty();
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view path) { return Match(pattern, path); }

ExcludeRules ExcludeRules::Defaults() {
  ExcludeRules rules;
  for (const char* pattern : {".*", "node_modules/", "*.d.ts", "jsconfig.json", "tsconfig.json"})
    rules.Add(pattern);
  return rules;
}

void ExcludeRules::Add(std::string_view pattern) {
  Rule rule;
  if (!pattern.empty() && pattern.front() == '!') {
    rule.negated = true;
    pattern.remove_prefix(1);
  }
  while (!pattern.empty() && pattern.back() == '/') {
    rule.foldersOnly = true;
    pattern.remove_suffix(1);
  }
  // Tested after the trailing slashes are gone and before the leading ones go: "docs/" matches at
  // any depth, while "/docs" and "a/docs" are tied to the top.
  if (pattern.find('/') != std::string_view::npos) rule.anchored = true;
  while (!pattern.empty() && pattern.front() == '/') pattern.remove_prefix(1);
  // A pattern with nothing left, such as "/" or "!", adds no rule.
  if (pattern.empty()) return;
  rule.pattern = std::string(pattern);
  FRules.push_back(std::move(rule));
}

void ExcludeRules::AddLines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    Add(line);
  }
}

bool ExcludeRules::Excludes(std::string_view relative, bool isFolder) const {
  const std::size_t slash = relative.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  bool excluded = false;
  for (const Rule& rule : FRules) {
    if (rule.foldersOnly && !isFolder) continue;
    // Later matches overwrite earlier ones: with "*.map" and then "!keep.map", "js/keep.map" is
    // first excluded and then brought back.
    if (GlobMatches(rule.pattern, rule.anchored ? relative : name)) excluded = !rule.negated;
  }
  return excluded;
}

}  // namespace orvex::pack
