#pragma once
// Real child processes for the process helpers' tests.
// Children are started here with posix_spawn, independently of the code under test.
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/uninstaller/util/sandbox.h"

namespace process_test {

// A name no other process on the machine has: tag, this test process's id, a counter.
std::string UniqueName(const std::string& tag);

// The helper program built beside the test program.
std::string ProbePath();
std::string SleepPath();
std::string ShPath();
std::string ReadFile(const std::string& path);

// A started child; ended with SIGKILL and reaped when the object goes away.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, bool withInputPipe = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  std::uint32_t id() const { return static_cast<std::uint32_t>(pid_); }
  // Reads one line of the child's standard output (with a pipe only).
  std::string ReadLine();
  void CloseInput();
  // Waits for the end; the raw wait status.
  int Wait();

 private:
  pid_t pid_ = -1;
  int inputFd_ = -1;
  int outputFd_ = -1;
  bool reaped_ = false;
};

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::optional<uid_t> asUser;  // drop to this user id, and group 65534 (root only)
  std::map<std::string, std::optional<std::string>> env;  // set, or unset when empty
};

// Runs a program to its end and collects both outputs.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Polls until the condition holds; false after a generous bound (a failure, not a timing).
bool Eventually(const std::function<bool()>& condition);

// True while /proc lists the process as alive (not a zombie).
bool Alive(pid_t pid);

// Sets or unsets environment variables for one scope.
class EnvOverride {
 public:
  EnvOverride(std::initializer_list<std::pair<std::string, std::optional<std::string>>> changes);
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace process_test
