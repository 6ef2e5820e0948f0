#include "uninstaller/util/process/session.h"

#include <unistd.h>

#include "uninstaller/util/process/child_launch.h"
#include "uninstaller/util/process/shell_open.h"
#include "uninstaller/util/process/shell_user.h"
#include "uninstaller/util/process/user_identity.h"
#include "uninstaller/util/text/convert.h"

bool IsUserAdmin() { return geteuid() == 0; }

std::optional<ProcessToken> GetShellUserToken() {
  try {
    const auto uid = process_detail::FindShellUserId();
    if (!uid) return std::nullopt;
    return process_detail::TokenForUser(*uid);
  } catch (...) {
    return std::nullopt;
  }
}

bool RunAsShellUser(const std::wstring& programPath) {
  try {
    if (!IsUserAdmin()) {
      process_detail::OpenRequest request;
      request.file = programPath;
      process_detail::ShellOpen(request);
      return false;
    }
    auto user = GetShellUserToken();
    if (!user) return false;
    // The path names the program itself: no search, a bare name is in the
    // current folder.
    std::string program = WideToAnsi(programPath);
    if (program.find('/') == std::string::npos) program = "./" + program;
    process_detail::LaunchRequest launch;
    launch.argv.push_back(program);
    launch.runAs = std::move(user);
    process_detail::StartDetached(launch);
    return true;
  } catch (...) {
    return false;
  }
}
