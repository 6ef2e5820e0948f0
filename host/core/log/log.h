#pragma once
// The host's two report channels.
//
// Debug output: standard error, one write per piece of at most 220
// characters, only while the environment variable "isDebug" is set and is
// neither "0" nor "false" (any case). It is read at every call.
//
// Daily log file: "log/" beside the program (or $XDG_STATE_HOME/<program>/log/
// when that folder cannot be created or written), one file per program and
// day, for reports that must survive. Lines are appended in the locale's
// character set with CR LF, one open/write/close per line under one
// process-wide lock.
//
// Both channels use the line "%30s %6d %6d %20s %s": local time
// "YYYY-MM-DD HH:mm:ss:zzz", process id, thread id, module name (empty in
// the program) and the text.
//
// No function here throws. A format that does not fit its arguments sends
// "Error! Trace[fmt:<format>] exception:<reason>" to standard error, even
// with debug output off.
#include <exception>
#include <string>
#include <string_view>

#include "host/core/log/checked_format.h"

namespace orvex {

bool IsDebugOutputOn() noexcept;

void OutputDebugLine(std::string_view text) noexcept;
// "Error!" + text.
void OutputDebugError(std::string_view text) noexcept;
// "Error!" + text + ",Exception:" + e.what().
void OutputDebugErrorEx(std::string_view text, const std::exception& e) noexcept;

// Debug line, then the daily log file.
void WriteLog(std::string_view text) noexcept;
// "%s , Exception[%s]:%s" with text, the exception's class name and message.
void WriteLogEx(std::string_view text, const std::exception& e) noexcept;
// WriteLogEx with "Error! " put before the text.
void WriteLogErrorEx(std::string_view text, const std::exception& e) noexcept;

// The line both channels use.
std::string FormatLogLine(std::string_view text);
// Today's file in the folder beside the program.
std::string GetLogFileName();
// The file the last successful choice of folder named (empty before any write).
std::string CurrentLogFileName();

namespace log_detail {
// Sends text to standard error whatever the switch says (failure reports).
void SendStraight(std::string_view text) noexcept;
void ReportFormatFailure(const char* format, const std::exception& e) noexcept;

template <class... A>
bool TryFormat(std::string& out, const char* format, const A&... args) noexcept {
  try {
    if (format == nullptr) {
      throw FormatError("no format");
    }
    out = FormatChecked(format, args...);
    return true;
  } catch (const std::exception& e) {
    ReportFormatFailure(format, e);
  } catch (...) {
    ReportFormatFailure(format, std::runtime_error("unknown error"));
  }
  return false;
}
}  // namespace log_detail

template <class... A>
void OutputDebugFmt(const char* printfFormat, const A&... args) noexcept {
  std::string text;
  if (log_detail::TryFormat(text, printfFormat, args...)) {
    OutputDebugLine(text);
  }
}

template <class... A>
void OutputDebugErrorFmt(const char* printfFormat, const A&... args) noexcept {
  try {
    const std::string format = "Error!" + std::string(printfFormat ? printfFormat : "");
    OutputDebugFmt(format.c_str(), args...);
  } catch (...) {
    // Only allocation can fail here; there is nothing left to report with.
  }
}

template <class... A>
void WriteLogFmt(const char* printfFormat, const A&... args) noexcept {
  std::string text;
  if (log_detail::TryFormat(text, printfFormat, args...)) {
    WriteLog(text);
  }
}

}  // namespace orvex
