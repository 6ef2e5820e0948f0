#pragma once
// Rights of the caller and of the desktop session's user.
//
// An administrator is a process with effective user id 0. The shell user is
// the user whose desktop session the caller runs in: the user who asked for
// the rights (PKEXEC_UID, then SUDO_UID), else the owner of the X display's
// session (the logind session on $DISPLAY, then the owner of the display's
// socket), else, for a caller that is not root, the caller itself.
#include <optional>

#include "uninstaller/util/process/process_token.h"

namespace orvex::util {

bool IsUserAdmin();

// The shell user's identity; empty when there is none or the user database
// does not know the user.
std::optional<ProcessToken> GetShellUserToken();

}  // namespace orvex::util
