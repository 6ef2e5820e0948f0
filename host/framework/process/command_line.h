#pragma once
// A page's command line split into arguments by POSIX shell quoting rules;
// no shell runs it.
#include <string>
#include <vector>

namespace orvex::process {

// Throws std::system_error (EINVAL) for text that is empty or not quoted
// properly.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace orvex::process
