#pragma once
// Starting a program whenever the user logs on: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/TASKNAME.desktop (XDG_CONFIG_HOME defaults to
// ~/.config), which the desktop session runs at log-on.
#include <string>

namespace orvex::util {

// Writes the entry, replacing one of the same name. The arguments are one
// command-line text, split with SplitCommandLine and quoted for the entry's
// Exec key. Linux desktops start autostart programs as the user, never with
// more rights, so runHighest changes nothing. False for a task name that is
// not a plain file name, arguments that cannot be split, or a failed write.
bool CreateLogonTask(const std::wstring& programPath, const std::wstring& taskName,
                     const std::wstring& arguments, bool runHighest);

}  // namespace orvex::util
