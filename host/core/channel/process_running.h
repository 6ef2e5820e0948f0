#pragma once
// Whether a program is running, as "ShowInputHelper" asks before it starts
// the input helper: a process whose executable is that path, or failing that
// has the same file name, both compared without regard to case (as the
// original's process snapshot did), so a copy started from another folder
// counts too.
#include <string>
#include <string_view>

namespace orvex {

// The executable of a process matches `path`: equal paths, or equal file
// names, ASCII case ignored.
bool ExecutableMatches(std::string_view executable, std::string_view path);

// Looks through `procRoot` (/proc): each process's executable from its
// `exe` link, else the first word of its `cmdline`, else its `comm`.
// Zombies are left out: a program that ended but was not reaped is not
// running.
bool IsProcessFileRunning(std::string_view path, const std::string& procRoot = "/proc");

}  // namespace orvex
