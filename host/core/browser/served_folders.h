#pragma once
// Which disk files the package scheme may serve. Pages can ask the scheme for
// any path, so a disk file is served only when its real path (every symbolic
// link resolved) lies inside one of a few folders: the program's resource
// folder and the folders preload.json names.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

class ServedFolders {
 public:
  // `resourceFolder` is absolute. Each of `extraFolders` is absolute, or
  // relative to the resource folder. A folder that does not exist serves
  // nothing.
  ServedFolders(const std::string& resourceFolder, const std::vector<std::string>& extraFolders);

  // The real path of the existing file `path` names, when it lies inside one
  // of the folders; nothing otherwise (also when it does not exist).
  std::optional<std::string> Resolve(const std::string& path) const;

  // The folders' real paths, in the order given.
  const std::vector<std::filesystem::path>& Roots() const { return FRoots; }

 private:
  std::vector<std::filesystem::path> FRoots;
};

}  // namespace orvex
