/*
 * Carries out the removal from the files outwards: install folder, policy file, shortcuts, desktop
 * refresh and, last, the registry. The folder check and whether the folder survived its deletion
 * steer the later steps; the other results are ignored. Nothing is returned, so a folder that
 * stays is reported in the debug line alone.
 */
#include "uninstaller/app/core/uninstall_worker.h"

#include <sys/stat.h>

#include "uninstaller/app/core/elevation_policy.h"
#include "uninstaller/app/core/install_record.h"
#include "uninstaller/app/core/shortcut_removal.h"
#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::uninstaller {

void RunUninstallSteps(const UninstallTask& task, const RemovalPlaces& places,
                       const RemovalHooks& hooks) {
  if (task.installFolder.empty()) return;
  const FolderVerdict verdict = CheckInstallFolder(task.installFolder, places.protect);
  // Stays false for a folder the guard refuses, so the uninstall entry is still deleted at the end
  // in that case.
  bool left = false;
  if (verdict.removable) {
    orvex::util::RemoveDirectoryTree(task.installFolder);
    struct stat st {};
    // With lstat, even a dangling link at this path counts as left.
    left = ::lstat(orvex::util::ToOsPath(task.installFolder).c_str(), &st) == 0;
    if (left) {
      orvex::util::process_detail::WriteDebugLine(L"install folder not removed, record kept: " +
                                                  task.installFolder);
    } else if (!places.policyFile.empty()) {
      RemovePolicyOfInstallation(task.installFolder, places.policyFile);
    }
  } else {
    orvex::util::process_detail::WriteDebugLine(L"install folder kept: " +
                                                orvex::util::Utf8ToWide(verdict.reason) + L": " +
                                                task.installFolder);
  }
  RemoveDesktopShortcuts(places.desktopFolder, task.displayName);
  for (const std::wstring& folder : places.menuFolders) {
    RemoveStartMenuEntries(folder, task.displayName);
  }
  // Either hook may be unset; calling an empty std::function would throw.
  if (hooks.hideDesktopLayer) hooks.hideDesktopLayer();
  if (hooks.refreshMenus) hooks.refreshMenus(places.menuFolders);
  if (left) return;
  DeleteUninstallEntry(task.scope);
  DeleteVendorKeyOf(task.installFolder);
}

}  // namespace orvex::uninstaller
