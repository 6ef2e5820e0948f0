#pragma once
// Reading facts of another process.
#include <cstdint>
#include <optional>
#include <string>

#include "uninstaller/util/process/process_token.h"

namespace orvex::util {

// The process's command line, from its argument list in /proc: the arguments
// joined into one text with JoinCommandLine, so that SplitCommandLine gives
// them back. False when the process does not exist or cannot be read; true
// with an empty text for a process without arguments (a kernel task).
bool GetProcessCommandLine(std::uint32_t id, std::wstring& commandLine);

// The identity (effective user, group and supplementary groups) of the first
// process with the name; empty for an empty name or when nothing matches.
std::optional<ProcessToken> GetProcessTokenByName(const std::wstring& name);

}  // namespace orvex::util
