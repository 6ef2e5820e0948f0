#pragma once
// Shared between the debug channel and the file channel; not public.
#include <chrono>
#include <string>
#include <string_view>

namespace orvex::log_detail {

std::chrono::system_clock::time_point Now();
// Local calendar fields of a time, with milliseconds.
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
LocalTime ToLocalTime(std::chrono::system_clock::time_point t);

// _WriteLog: failures of the write itself are reported here; anything else
// (no memory, a failing conversion) reaches the caller.
void AppendLineToDailyLog(const std::string& line);

}  // namespace orvex::log_detail
