#pragma once
// Seams of the logger for tests and embedders: where debug output goes and
// which clock stamps the lines. The log folder follows ProgramFolder()
// (program_location.h) and $XDG_STATE_HOME.
#include <chrono>
#include <functional>
#include <string_view>

namespace orvex {

// Receives each piece of debug output (at most 220 characters, no line end).
// An empty function restores standard error.
using DebugSink = std::function<void(std::string_view piece)>;
void SetDebugSink(DebugSink sink);

// Supplies "now" for line stamps and the day's file name. An empty function
// restores the system clock.
using LogClock = std::function<std::chrono::system_clock::time_point()>;
void SetLogClock(LogClock clock);

}  // namespace orvex
