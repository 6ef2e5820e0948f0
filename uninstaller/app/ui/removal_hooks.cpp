/*
 * Supplies the two desktop callbacks that the removal worker is given. One hides the desktop-type
 * windows of running host program processes; the other runs update-desktop-database over the
 * folders it receives. PlatformRemovalHooks bundles them, and the main window passes the bundle to
 * RunUninstallSteps on the worker thread, so neither callback may touch GTK widgets.
 */
#include "uninstaller/app/ui/removal_hooks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/window_helpers.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/process_scan.h"
#include "uninstaller/util/process/run.h"

namespace orvex::uninstaller {

namespace util = orvex::util;

namespace {

// The desktop-layer windows (type _NET_WM_WINDOW_TYPE_DESKTOP) that belong
// to a process of the product.
void HideDesktopWorkerWindow() {
  std::vector<int> ids;
  for (std::uint32_t id : util::GetProcessIdsByName(kHostProgram)) {
    ids.push_back(static_cast<int>(id));
  }
  if (ids.empty()) return;
  for (util::NativeWindow window : util::FindDesktopTypeWindows(ids)) util::HideWindow(window);
}

bool IsFolder(const std::wstring& path) {
  struct stat st {};
  return ::stat(util::ToOsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Tries each PATH entry in turn: "/usr/bin:/bin" gives /usr/bin/name, then /bin/name. Empty
// entries are skipped, and an unset PATH falls back to the usual folders.
bool ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    // For the last entry end is npos; the length is then past the end and substr cuts it to what
    // remains.
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The counterpart of telling the shell that associations changed: the menus
// read their cache again.
void RefreshMenus(const std::vector<std::wstring>& folders) {
  // The tool is optional: without it the menus are left as they are.
  if (!ProgramOnPath("update-desktop-database")) return;
  for (const std::wstring& folder : folders) {
    if (!IsFolder(folder)) continue;
    util::RunAndWait(util::JoinCommandLine({L"update-desktop-database", L"-q", folder}));
  }
}

}  // namespace

// The initialisers are positional, so their order must match the fields of RemovalHooks.
RemovalHooks PlatformRemovalHooks() { return {HideDesktopWorkerWindow, RefreshMenus}; }

}  // namespace orvex::uninstaller
