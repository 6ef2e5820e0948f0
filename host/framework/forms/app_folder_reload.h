#pragma once
// The development loop's reload: while a page author runs a folder of loose
// files (`Orvex --app DIR`), a change to any file below the folder reloads
// every window's page, so a saved edit shows at once.
#include <memory>
#include <string>

namespace orvex {

class AppFolderReload {
 public:
  // Watches `folder` and every folder below it (new ones too). Changes are
  // gathered for a moment, so one save that touches several files reloads
  // once.
  explicit AppFolderReload(const std::string& folder);
  ~AppFolderReload();
  AppFolderReload(const AppFolderReload&) = delete;
  AppFolderReload& operator=(const AppFolderReload&) = delete;

 private:
  struct State;
  std::unique_ptr<State> FState;
};

}  // namespace orvex
