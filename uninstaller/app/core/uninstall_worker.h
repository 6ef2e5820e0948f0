#pragma once
// The removal itself, run on the worker thread: every step in order, none of
// them checked, the caller told at the end.
#include <functional>
#include <string>
#include <vector>

#include "uninstaller/app/core/install_folder_guard.h"
#include "uninstaller/app/core/install_record.h"

namespace orvex::uninstaller {

struct UninstallTask {
  std::wstring installFolder;               // the record's InstallLocation
  std::wstring displayName;                 // the record's DisplayName, may be empty
  InstallScope scope = InstallScope::User;  // whose uninstall entry goes
};

// Where the removal looks, decided on the user-interface thread (they depend
// on whose desktop the uninstaller works for).
struct RemovalPlaces {
  std::wstring desktopFolder;
  // The machine-wide menu folder first, then the user's.
  std::vector<std::wstring> menuFolders;
  ProtectedFolders protect;
  // The polkit action file of a system-wide installation; empty for none.
  std::string policyFile;
};

// The platform's part of the removal: hiding desktop-layer windows the
// product left, and telling the desktop that its menu entries changed.
struct RemovalHooks {
  std::function<void()> hideDesktopLayer;
  std::function<void(const std::vector<std::wstring>& menuFolders)> refreshMenus;
};

// With an install folder recorded: deletes the folder when CheckInstallFolder
// allows it, and with it the polkit action that names a program in it (else
// writes a debug line why and goes on), the desktop
// shortcuts, the menu entries, hides the desktop layer, refreshes the menus,
// deletes the uninstall entry of the task's scope and the vendor key when it
// describes that folder. With none, does nothing. A folder that was to go
// but is still there (something in it could not be deleted) keeps the record
// and the polkit action, so its uninstaller can be run again.
void RunUninstallSteps(const UninstallTask& task, const RemovalPlaces& places,
                       const RemovalHooks& hooks);

}  // namespace orvex::uninstaller
