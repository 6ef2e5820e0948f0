#pragma once
// Starting a program as the desktop session's user (see session.h for who
// that is). It opens documents through the desktop's associations, so it
// belongs to the platform part of the library.
#include <string>

namespace orvex::util {

// Starts the program with the shell user's rights. A caller that is not root
// opens the program as the desktop would and gets false. A root caller gets
// false when there is no shell user (nothing started), else true: the program
// was started, or tried, as that user.
bool RunAsShellUser(const std::wstring& programPath);

}  // namespace orvex::util
