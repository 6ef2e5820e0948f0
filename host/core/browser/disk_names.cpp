/*
 * Resolves an absolute path to the spelling found on disk. The whole path is tried as written
 * first; otherwise the walk goes down from the root, and each component found becomes the folder
 * in which the next is looked up. File system errors go into error codes, so a folder that cannot
 * be opened simply has no match.
 */
#include "host/core/browser/disk_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/core/package/package_names.h"

namespace orvex {
namespace fs = std::filesystem;

namespace {

// The entry of `folder` whose name folds to the same key as `name`.
std::optional<fs::path> MatchInFolder(const fs::path& folder, const std::string& name) {
  const std::string key = FoldNameCase(name);
  std::error_code ec;
  std::vector<std::string> matches;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (FoldNameCase(candidate) == key) matches.push_back(candidate);
  }
  if (matches.empty()) return std::nullopt;
  // Folders list in no set order; the smallest name makes the choice repeatable.
  return folder / *std::min_element(matches.begin(), matches.end());
}

}  // namespace

std::optional<std::string> FindDiskPathIgnoringCase(const std::string& path) {
  std::error_code ec;
  const fs::path wanted(path);
  if (!wanted.is_absolute()) return std::nullopt;
  // symlink_status does not follow a final link, so a link whose target is missing still counts as
  // existing.
  if (fs::exists(fs::symlink_status(wanted, ec))) return path;
  fs::path found = wanted.root_path();
  for (const fs::path& component : wanted.relative_path()) {
    const std::string name = component.string();
    if (name.empty() || name == "." || name == "..") {
      found /= component;
      continue;
    }
    // An exact name wins over other spellings: with "A.js" and "a.js" both present, "a.js" gives
    // itself.
    fs::path exact = found / component;
    if (fs::exists(fs::symlink_status(exact, ec))) {
      found = std::move(exact);
      continue;
    }
    auto match = MatchInFolder(found, name);
    if (!match) return std::nullopt;
    found = std::move(*match);
  }
  return found.string();
}

}  // namespace orvex
