#include "host/core/browser/served_folders.h"

#include <algorithm>
#include <system_error>

namespace orvex {
namespace fs = std::filesystem;

namespace {

// `inner` and `root` are real paths; comparing whole components keeps
// "/srv/app-other" out of "/srv/app".
bool IsWithin(const fs::path& inner, const fs::path& root) {
  auto rootPart = root.begin();
  auto innerPart = inner.begin();
  for (; rootPart != root.end(); ++rootPart, ++innerPart) {
    if (rootPart->empty()) continue;  // the trailing separator of "/a/b/"
    if (innerPart == inner.end() || *innerPart != *rootPart) return false;
  }
  return true;
}

}  // namespace

ServedFolders::ServedFolders(const std::string& resourceFolder,
                             const std::vector<std::string>& extraFolders) {
  const fs::path resource(resourceFolder);
  std::vector<fs::path> wanted{resource};
  for (const std::string& folder : extraFolders) {
    if (folder.empty()) continue;                   // "" would name the resource folder again
    wanted.push_back(resource / fs::path(folder));  // an absolute folder replaces the base
  }
  for (const fs::path& folder : wanted) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) continue;
    if (std::find(FRoots.begin(), FRoots.end(), real) == FRoots.end()) FRoots.push_back(real);
  }
}

std::optional<std::string> ServedFolders::Resolve(const std::string& path) const {
  std::error_code ec;
  const fs::path real = fs::canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  for (const fs::path& root : FRoots) {
    if (IsWithin(real, root)) return real.string();
  }
  return std::nullopt;
}

}  // namespace orvex
