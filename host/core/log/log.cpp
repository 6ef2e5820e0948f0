/*
 * Builds the stamped log line and sends it to the debug channel, and through WriteLog also to the
 * daily file. The Output functions test the environment switch first and end in SendPieces, which
 * cuts the line and gives it to the sink or to standard error; SendStraight enters there directly,
 * skipping both switch and stamp. The sink and the clock are shared by all threads under one
 * mutex. The noexcept functions catch what formatting or a sink throws, so logging does not
 * disturb the caller.
 */
#include "host/core/log/log.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "host/core/log/log_hooks.h"
#include "host/core/log/log_state.h"

namespace orvex {
namespace {

constexpr size_t kDebugPieceChars = 220;

// Guards gSink and gClock. Readers copy the function under the lock and call it after release, so
// a hook may itself call SetDebugSink or SetLogClock without a deadlock.
std::mutex gHooksMutex;
DebugSink gSink;
LogClock gClock;

void WriteToStderr(std::string_view piece) {
  std::string buffer;
  buffer.reserve(piece.size() + 1);
  buffer.append(piece);
  // The line end joins the text in one buffer so that both normally leave in a single write and
  // other output does not fall between them.
  buffer += '\n';
  const char* p = buffer.data();
  size_t left = buffer.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Any error other than an interruption drops the rest of the piece, as there is no further
    // place to report it.
    if (n <= 0) {
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Sends text in pieces of at most 220 characters. Pieces end on UTF-8
// character boundaries, so each piece is readable on its own.
void SendPieces(std::string_view text) {
  DebugSink sink;
  {
    std::lock_guard lock(gHooksMutex);
    sink = gSink;
  }
  // The loop tests at the end so that an empty text still yields one empty piece. A text of 500
  // ASCII characters goes out as 220, 220 and 60.
  do {
    size_t bytes = 0;
    size_t chars = 0;
    while (bytes < text.size() && chars < kDebugPieceChars) {
      ++bytes;
      while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        ++bytes;
      }
      ++chars;
    }
    const std::string_view piece = text.substr(0, bytes);
    if (sink) {
      sink(piece);
    } else {
      WriteToStderr(piece);
    }
    text.remove_prefix(bytes);
  } while (!text.empty());
}

// File name of the shared library holding this code; empty when it is
// linked into the program itself.
const std::string& ModuleName() {
  // Worked out once, on first use; the language makes this initialisation safe between threads.
  static const std::string name = [] {
    Dl_info info{};
    void* extra = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&ModuleName), &info, &extra, RTLD_DL_LINKMAP) == 0 ||
        extra == nullptr) {
      return std::string();
    }
    const auto* map = static_cast<const link_map*>(extra);
    // The dynamic linker gives the main program an empty name, which is how code linked into the
    // program is told from a shared library.
    if (map->l_name == nullptr || *map->l_name == '\0') {
      return std::string();
    }
    const std::string_view path(map->l_name);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }();
  return name;
}

// typeid on the reference gives the class actually thrown, not std::exception. __cxa_demangle
// allocates with malloc, hence the free deleter; if it fails, the mangled name is used.
std::string ClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

void SetDebugSink(DebugSink sink) {
  std::lock_guard lock(gHooksMutex);
  gSink = std::move(sink);
}

void SetLogClock(LogClock clock) {
  std::lock_guard lock(gHooksMutex);
  gClock = std::move(clock);
}

namespace log_detail {

std::chrono::system_clock::time_point Now() {
  LogClock clock;
  {
    std::lock_guard lock(gHooksMutex);
    clock = gClock;
  }
  return clock ? clock() : std::chrono::system_clock::now();
}

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(t);
  auto seconds = time_point_cast<std::chrono::seconds>(ms);
  // Duration casts round toward zero. At -1500 ms the cast gives -1 s, which is later than the
  // time itself; one second less gives -2 s and 500 ms, so the millisecond field stays within 0 to
  // 999.
  if (seconds > ms) {
    seconds -= std::chrono::seconds(1);  // before 1970, floor
  }
  const std::time_t tt = system_clock::to_time_t(seconds);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return {tm.tm_year + 1900,
          tm.tm_mon + 1,
          tm.tm_mday,
          tm.tm_hour,
          tm.tm_min,
          tm.tm_sec,
          static_cast<int>((ms - seconds).count())};
}

void SendStraight(std::string_view text) noexcept {
  try {
    SendPieces(text);
  } catch (...) {
    // Standard error is the last resort; nothing is left to report to.
  }
}

void ReportFormatFailure(const char* format, const std::exception& e) noexcept {
  try {
    // Building this message can itself throw for lack of memory, so it needs its own try although
    // SendStraight does not throw.
    SendStraight("Error! Trace[fmt:" + std::string(format ? format : "") +
                 "] exception:" + e.what());
  } catch (...) {
  }
}

}  // namespace log_detail

bool IsDebugOutputOn() noexcept {
  const char* value = std::getenv("isDebug");
  if (value == nullptr || *value == '\0') {
    return false;
  }
  return std::strcmp(value, "0") != 0 && strcasecmp(value, "false") != 0;
}

std::string FormatLogLine(std::string_view text) {
  const auto t = log_detail::ToLocalTime(log_detail::Now());
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  // The stamp has 23 characters for a four-digit year, so "%30s" puts seven spaces before it. The
  // text is passed as an argument, so percent signs in it are printed as they are.
  return FormatChecked("%30s %6d %6d %20s %s", stamp, static_cast<int>(getpid()),
                       static_cast<int>(gettid()), ModuleName(), text);
}

void OutputDebugLine(std::string_view text) noexcept {
  if (!IsDebugOutputOn()) {
    return;
  }
  try {
    SendPieces(FormatLogLine(text));
  } catch (...) {
    // Debug output is best effort; logging never raises to its caller.
  }
}

void OutputDebugError(std::string_view text) noexcept {
  if (!IsDebugOutputOn()) {
    return;
  }
  try {
    OutputDebugLine("Error!" + std::string(text));
  } catch (...) {
  }
}

void OutputDebugErrorEx(std::string_view text, const std::exception& e) noexcept {
  // OutputDebugError tests the switch again; testing here too avoids building the string when
  // output is off.
  if (!IsDebugOutputOn()) {
    return;
  }
  try {
    OutputDebugError(std::string(text) + ",Exception:" + e.what());
  } catch (...) {
  }
}

void WriteLog(std::string_view text) noexcept {
  // The debug line goes first, so it appears even if the file fails. Each channel formats its own
  // line, so the two stamps may differ by some milliseconds.
  OutputDebugLine(text);
  try {
    log_detail::AppendLineToDailyLog(FormatLogLine(text));
  } catch (const std::exception& e) {
    // Only failures before the write, such as in formatting or charset conversion, arrive here;
    // AppendLineToDailyLog reports open and write errors itself. This report depends on the debug
    // switch.
    OutputDebugError(std::string("_WriteLog exception:") + e.what());
  } catch (...) {
    OutputDebugError("_WriteLog exception:unknown error");
  }
}

void WriteLogEx(std::string_view text, const std::exception& e) noexcept {
  try {
    WriteLogFmt("%s , Exception[%s]:%s", text, ClassName(e), e.what());
  } catch (...) {
  }
}

void WriteLogErrorEx(std::string_view text, const std::exception& e) noexcept {
  try {
    WriteLogEx("Error! " + std::string(text), e);
  } catch (...) {
  }
}

}  // namespace orvex
