// The daily log file.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "host/core/log/log.h"
#include "host/core/log/log_state.h"
#include "host/core/log/program_location.h"
#include "host/core/text/locale_charset.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Held from the choice of folder to the close of the file, so lines of different threads do not
// mix. It is not recursive: the clock and the debug sink can run while it is held and must not
// call WriteLog or CurrentLogFileName then.
std::mutex gLogLock;
std::string gCurrentFileName;  // guarded by gLogLock

std::string WithSlash(const fs::path& folder) {
  std::string s = folder.string();
  if (s.empty() || s.back() != '/') {
    s += '/';
  }
  return s;
}

// The folder must end in a slash, since the parts are simply joined. With the base name "demo", 5
// March 2024 gives "demo_20240305.log" in that folder.
std::string DayFileName(const std::string& folder, std::chrono::system_clock::time_point now) {
  const auto t = log_detail::ToLocalTime(now);
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
  return folder + ProgramBaseName() + "_" + date + ".log";
}

std::optional<fs::path> HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return fs::path(home);
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // The strings of the entry point into the buffer, so the path is copied out before the function
  // returns. A missing or relative home folder counts as none.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr && *result->pw_dir == '/') {
    return fs::path(result->pw_dir);
  }
  return std::nullopt;
}

// $XDG_STATE_HOME/<program>/log/, the place a user's program keeps its logs
// when it cannot write beside itself.
std::optional<std::string> FallbackFolder() {
  fs::path stateHome;
  // XDG base directory rules ignore relative paths.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
    stateHome = xdg;
  } else if (auto home = HomeFolder()) {
    stateHome = *home / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return WithSlash(stateHome / ProgramBaseName() / "log");
}

bool UsableFolder(const std::string& folder) {
  std::error_code ec;
  // The error is ignored because the next line decides: what matters is that a folder is there,
  // whoever made it. Creating a file in it needs both write and search permission.
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void AppendToFile(const std::string& fileName, const std::string& bytes) {
  // O_APPEND places each write at the current end of the file, so several processes can add to the
  // same file without overwriting each other.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + fileName);
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  int error = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in for it.
      error = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // close can report a delayed write error; it counts only if no earlier error is known.
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot write " + fileName);
  }
}

}  // namespace

// Neither creates nor tests the folder, so the name can differ from CurrentLogFileName when lines
// go to the fallback folder.
std::string GetLogFileName() {
  return DayFileName(WithSlash(ProgramFolder() / "log"), log_detail::Now());
}

std::string CurrentLogFileName() {
  std::lock_guard lock(gLogLock);
  return gCurrentFileName;
}

namespace log_detail {

void AppendLineToDailyLog(const std::string& line) {
  // Converted before the lock is taken, so a failing conversion reaches the caller with nothing
  // changed and other threads do not wait for it.
  const std::string bytes = ToLocaleCharset(line) + "\r\n";
  std::lock_guard lock(gLogLock);
  // The choice is made anew for each line, so logging returns to the program's folder once that
  // becomes usable again.
  std::string folder = WithSlash(ProgramFolder() / "log");
  if (!UsableFolder(folder)) {
    const auto fallback = FallbackFolder();
    if (fallback) {
      folder = *fallback;
    }
    if (!fallback || !UsableFolder(folder)) {
      SendStraight("Error![_WriteLog] Cannt Create dir " + folder);
      return;
    }
  }
  try {
    // The clock is read for each line, so the first line after midnight opens the new day's file.
    // The name is stored before the write and stays set even if that fails.
    gCurrentFileName = DayFileName(folder, Now());
    AppendToFile(gCurrentFileName, bytes);
  } catch (const std::exception& e) {
    SendStraight(std::string("Error![_WriteLog] Exception:") + e.what());
  }
}

}  // namespace log_detail
}  // namespace orvex
