#pragma once
// Limits a product can tune without a new build: environment variables of
// the host, read when the limit applies (so a test or a launcher script may
// set them per run). A value that is not a positive whole number is ignored
// with a debug line naming the default used instead.
#include <cstdint>

namespace orvex::system {

// The positive whole number in the environment variable `name`, or
// `fallback` when it is absent or not such a number ("<name> [<text>] is not
// a number of <unit>; using <fallback> <unit>"). `max` bounds what is
// accepted, so a caller's multiplication cannot overflow.
std::int64_t PositiveSetting(const char* name, std::int64_t fallback, const char* unit,
                             std::int64_t max = INT64_MAX);

}  // namespace orvex::system
