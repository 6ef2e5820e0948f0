#pragma once
// Which files of an application's folder stay out of its package: what only
// the author's tools read (hidden files and folders such as .git and .env,
// node_modules, the kit's typings and checker settings), what the folder's
// ignore file names, and what --exclude names.

#include <string>
#include <string_view>
#include <vector>

namespace orvex::pack {

// The ignore file read from the top of the folder packed.
inline constexpr std::string_view kIgnoreFileName = ".orvexignore";

// Rules in the manner of .gitignore, applied in order, the last that matches
// deciding:
//   name          a file or folder of that name at any depth
//   dir/name      anchored at the top of the folder (so is "/name")
//   name/         folders only
//   *  ?  [a-z]   within one name;  **  across folders ("**/x", "a/**")
//   !pattern      brings back what an earlier rule left out
// A folder left out takes everything inside it along.
class ExcludeRules {
 public:
  // The defaults: hidden names, node_modules, *.d.ts, jsconfig.json,
  // tsconfig.json.
  static ExcludeRules Defaults();

  void Add(std::string_view pattern);
  // Every non-empty line that does not start with "#".
  void AddLines(std::string_view text);

  // `relative` is "/"-separated, from the top of the folder.
  bool Excludes(std::string_view relative, bool isFolder) const;

 private:
  struct Rule {
    std::string pattern;  // without "!", leading "/" and trailing "/"
    bool negated = false;
    bool foldersOnly = false;
    bool anchored = false;  // matched against the whole path, not the name
  };
  std::vector<Rule> FRules;
};

// Shell-style match of one pattern against a "/"-separated path: "*", "?"
// and "[...]" never match "/", "**" matches across folders.
bool GlobMatches(std::string_view pattern, std::string_view path);

}  // namespace orvex::pack
