#pragma once
// File-dialog filters as pages write them: "description|pattern;pattern|..."
// in pairs. Patterns match without regard to case, as they did where the
// format comes from, and "*.*" means every file, also one without a dot.
#include <string>
#include <string_view>
#include <vector>

namespace orvex::system {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // shell globs, ready for the dialog
};

// An empty text is "*.*". A description without a pattern after it uses the
// description as its pattern; empty patterns are left out.
std::vector<FileFilter> ParseDialogFilter(std::string_view text);

// "*.txt" as "*.[tT][xX][tT]"; "*.*" as "*". A pattern that already holds a
// bracket expression is kept as it is.
std::string CaseInsensitiveGlob(std::string_view pattern);

}  // namespace orvex::system
