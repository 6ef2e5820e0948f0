#pragma once
// Small fixtures shared by the core's logging and project-module tests (the
// sandbox and environment guard come from tests/support): a captured debug
// channel, a fixed clock, a fake installation folder, and running code in a child process
// (for process-wide state such as the cached agent id).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/core/log/log_hooks.h"
#include "host/core/log/program_location.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace orvex::testing {

namespace fs = std::filesystem;

// Collects the debug channel's pieces instead of writing them to stderr.
class CapturedDebug {
 public:
  CapturedDebug() {
    SetDebugSink([this](std::string_view piece) {
      std::lock_guard lock(mutex_);
      pieces_.emplace_back(piece);
    });
  }
  ~CapturedDebug() { SetDebugSink(nullptr); }
  CapturedDebug(const CapturedDebug&) = delete;
  CapturedDebug& operator=(const CapturedDebug&) = delete;
  std::vector<std::string> pieces() const {
    std::lock_guard lock(mutex_);
    return pieces_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    pieces_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> pieces_;
};

// A clock standing still at a UTC time (the time zone is set to UTC too).
class FixedClock {
 public:
  FixedClock(int year, unsigned month, unsigned day, int hour, int minute, int second, int ms)
      : tz_("TZ", "UTC0") {
    Set(year, month, day, hour, minute, second, ms);
    SetLogClock([this] {
      std::lock_guard lock(mutex_);
      return now_;
    });
  }
  ~FixedClock() { SetLogClock(nullptr); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
  void Set(int year, unsigned month, unsigned day, int hour, int minute, int second, int ms) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day));
    std::lock_guard lock(mutex_);
    now_ = time_point_cast<system_clock::duration>(date + hours(hour) + minutes(minute) +
                                                   seconds(second) + milliseconds(ms));
  }

 private:
  ScopedEnv tz_;
  std::mutex mutex_;
  std::chrono::system_clock::time_point now_;
};

// Pretends the program is installed as <folder>/<name>.
class FakeProgram {
 public:
  FakeProgram(const fs::path& folder, const std::string& name = "Orvex") {
    fs::create_directories(folder);
    SetProgramPathOverride(folder / name);
  }
  ~FakeProgram() { SetProgramPathOverride({}); }
  FakeProgram(const FakeProgram&) = delete;
  FakeProgram& operator=(const FakeProgram&) = delete;
};

struct ChildResult {
  int exitCode = -1;
  std::string output;
};

// Runs `body` in a forked child and returns what it answered. With
// `unprivileged` set and the tests running as root, the child first drops to
// the "nobody" user so that file permissions apply to it.
inline ChildResult RunInChild(const std::function<std::string()>& body, bool unprivileged = false) {
  int fds[2];
  if (pipe(fds) != 0) {
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int code = 0;
    std::string answer;
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      code = 3;
    } else {
      answer = body();
    }
    for (size_t done = 0; done < answer.size();) {
      const ssize_t n = write(fds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<size_t>(n);
    }
    _exit(code);
  }
  close(fds[1]);
  ChildResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace orvex::testing
