#pragma once
// What start-up does when it cannot go on: the text goes to standard error
// (so scripts and logs see it), then to an error box captioned with the
// program's file name; the process then ends with exit code 1.
#include <string>

namespace orvex {

[[noreturn]] void FailStartup(const std::string& text);

}  // namespace orvex
