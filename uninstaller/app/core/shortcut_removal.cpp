/*
 * Deletes the desktop and menu entries that carry the product's display name, and the product's
 * own menu folder. Both removals settle the name through ShortcutName and delete single entries
 * through UnlinkNonFolder. A failed deletion stops nothing; on the desktop it is merely left out
 * of the count.
 */
#include "uninstaller/app/core/shortcut_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/files/listing.h"
#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/paths/os_path.h"

namespace orvex::uninstaller {

namespace util = orvex::util;

namespace {

bool UnlinkNonFolder(const std::wstring& path) {
  const std::string os_path = util::ToOsPath(path);
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder counts as a non-folder and unlink removes
  // just the link.
  if (::lstat(os_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(os_path.c_str()) == 0;
}

}  // namespace

std::wstring ShortcutName(const std::wstring& displayName) {
  return displayName.empty() ? kFallbackDisplayName : displayName;
}

int RemoveDesktopShortcuts(const std::wstring& desktopFolder, const std::wstring& displayName) {
  if (desktopFolder.empty()) return 0;
  const std::wstring name = ShortcutName(displayName);
  const std::wstring fallback = kFallbackDisplayName + kShortcutExtension;
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
  util::ListDirectory(desktopFolder, folders, files);
  int removed = 0;
  for (const std::wstring& path : files) {
    // The file's own name is tested, not the whole path, so a desktop folder
    // whose path holds the product's name does not lose every entry in it.
    const std::wstring file = path.substr(path.rfind(L'/') + 1);
    if (!file.ends_with(kShortcutExtension)) continue;
    // "My Lumevo.desktop" matches through the fallback even when the display name is a different
    // one.
    if (file.find(fallback) == std::wstring::npos && file.find(name) == std::wstring::npos) {
      continue;
    }
    if (UnlinkNonFolder(path)) ++removed;
  }
  return removed;
}

void RemoveStartMenuEntries(const std::wstring& programsFolder, const std::wstring& displayName) {
  // An empty folder would turn the paths below into "/Orvex" and the like, at the root of the file
  // system.
  if (programsFolder.empty()) return;
  const std::wstring name = ShortcutName(displayName);
  // A refused name skips just this entry; the menu folder below is still removed.
  if (name.find(L'/') == std::wstring::npos && name != L"." && name != L"..") {
    UnlinkNonFolder(programsFolder + L"/" + name + kShortcutExtension);
  }
  util::RemoveDirectoryTree(programsFolder + L"/" + kMenuFolderName);
}

}  // namespace orvex::uninstaller
