#pragma once
// Building a package: a ZIP of a folder's files, byte-for-byte reproducible.

#include <string>
#include <vector>

namespace orvex::pack {

struct BuildOptions {
  std::string SourceFolder;
  std::string OutputFile;
  // Paths relative to the folder ("CMakeLists.txt", "docs/x.md") left out.
  std::vector<std::string> Excludes;
  // Modification time stamped on every entry (seconds since 1970, UTC).
  long long Timestamp = 0;
};

// The time stamped on entries: SOURCE_DATE_EPOCH when set, else 2000-01-01.
long long DefaultPackageTimestamp();

// Every regular file below the folder (symbolic links to files followed, folders
// not recorded), sorted by relative path byte by byte, deflated. The output is
// written beside its final name and renamed into place. Throws
// std::runtime_error with a message for the user.
void BuildPackage(const BuildOptions& options);

}  // namespace orvex::pack
