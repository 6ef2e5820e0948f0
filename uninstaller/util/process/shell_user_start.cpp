/*
 * Starts a program by one of two routes, chosen by the caller's rights: ShellOpen without admin
 * rights, else StartDetached with the token from GetShellUserToken. Neither call's result is
 * looked at, and an exception on either route becomes false.
 */
#include "uninstaller/util/process/shell_user_start.h"

#include "uninstaller/util/process/child_launch.h"
#include "uninstaller/util/process/session.h"
#include "uninstaller/util/process/shell_open.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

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
    // "setup" becomes "./setup"; "bin/setup" already has a slash and stays.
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

}  // namespace orvex::util
