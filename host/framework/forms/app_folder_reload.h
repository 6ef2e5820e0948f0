#pragma once
// The development loop's reload: while a page author runs a folder of loose
// files (`Orvex --app DIR`), a change to any file below the folder reloads
// every window's page, so a saved edit shows at once.
#include <functional>
#include <memory>
#include <string>

namespace orvex {

class TwkeForm;

// What a reload does besides reloading: re-read the application's
// description, apply what can change while it runs (title, size) and tell
// the main window's start address.
struct AppReloadHooks {
  // Called first on every reload; answers the main window's start address
  // as preload.json now names it, or "" to keep the one it had.
  std::function<std::string()> rereadDescription;
};

// Reloads the page where it is: the window's current address when it still
// names something the package scheme serves (an address of another scheme
// always does), else `startAddress` (a page that moved with pushState to a
// path no file has, or a file that was deleted). An empty `startAddress`
// reloads in any case.
void ReloadKeepingPlace(TwkeForm& form, const std::string& startAddress);

class AppFolderReload {
 public:
  // Watches `folder` and every folder below it (new ones too). Changes are
  // gathered for a moment, so one save that touches several files reloads
  // once.
  explicit AppFolderReload(const std::string& folder, AppReloadHooks hooks = {});
  ~AppFolderReload();
  AppFolderReload(const AppFolderReload&) = delete;
  AppFolderReload& operator=(const AppFolderReload&) = delete;

 private:
  struct State;
  std::unique_ptr<State> FState;
};

}  // namespace orvex
