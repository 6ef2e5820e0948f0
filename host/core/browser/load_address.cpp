/*
 * Sorts an address into a branch by its shape, and that branch then tells LocalPathOfAddress how
 * much of the same address to strip before it becomes a slash-separated path.
 */
#include "host/core/browser/load_address.h"

#include <cctype>

namespace orvex {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasLongPathPrefix(std::string_view a) {
  // Only ASCII is compared, so byte length and character length agree for
  // the "longer than" checks: any eighth character makes at least 8 bytes.
  return a.size() > 7 && a.substr(0, 4) == "\\\\?\\" && a[5] == ':' && IsSeparator(a[6]);
}

// Something must follow the separator: "C:\a" is a drive path, "C:\" alone is not.
bool IsDrivePath(std::string_view a) { return a.size() > 3 && a[1] == ':' && IsSeparator(a[2]); }

}  // namespace

LoadBranch ClassifyLoadAddress(std::string_view address) {
  if (HasLongPathPrefix(address)) return LoadBranch::LongPathFile;
  if (IsDrivePath(address) || (!address.empty() && address[0] == '/'))
    return LoadBranch::LocalPathFile;
  const auto scheme = address.find("://");
  if (scheme != std::string_view::npos && scheme >= 1) return LoadBranch::Url;
  return LoadBranch::Markup;
}

std::string LoadDebugLine(LoadBranch branch, std::string_view address) {
  std::string line = "Load[";
  line += static_cast<char>('0' + static_cast<int>(branch));
  line += "] : ";
  line += address;
  return line;
}

std::string LocalPathOfAddress(LoadBranch branch, std::string_view address) {
  // Drops the four characters "\\?\", so "\\?\C:\App\x" becomes "/C:/App/x"; the branch must have
  // been chosen for this same address.
  if (branch == LoadBranch::LongPathFile) address.remove_prefix(4);
  std::string path;
  path.reserve(address.size() + 1);
  if (address.empty() || !IsSeparator(address[0])) path += '/';
  for (char c : address) path += (c == '\\') ? '/' : c;
  return path;
}

}  // namespace orvex
