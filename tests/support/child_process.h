#pragma once
// Child processes for the tests: a program run to its end with its output
// collected, and a running program talked to through pipes. Both are started
// here, independently of the product's own process code under test.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvex::testing {

// Only turns a hang into a failure; no test asserts on time.
constexpr std::chrono::milliseconds kChildPatience{30000};

// What differs from the test process's own way of starting a program. A
// program name without a slash is looked up in PATH.
struct StartOptions {
  // Set, or removed when nullopt, over the test process's environment.
  std::map<std::string, std::optional<std::string>> env;
  // "" keeps the test process's working folder.
  std::filesystem::path workingFolder;
  // Drops to this user (and group 65534, no others) first; root only.
  std::optional<uid_t> asUser;
};

struct RunOptions : StartOptions {
  // Standard input's text; without it, standard input is /dev/null.
  std::optional<std::string> input;
  // Standard error into `out`, in the order written, instead of `err`.
  bool mergeStderr = false;
};

struct RunResult {
  // The program's code, 128 + the signal that ended it, or -1 when it could
  // not be started.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a program to its end and collects its outputs.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

struct ChildOptions : StartOptions {
  // Pipes for standard input and output; without them the child shares the
  // test process's.
  bool inputPipe = false;
  bool outputPipe = false;
  // Standard error into this file, so it never blocks and can be read at
  // any time; "" shares the test process's.
  std::filesystem::path stderrFile;
  // Sent when the object goes away with the child still running.
  int endSignal = SIGKILL;
};

// A running child, ended with `endSignal` and reaped when the object goes away.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Writes to the input pipe; false when the child no longer reads.
  bool Write(const std::string& text);
  void CloseInput();
  // The next line of the output pipe, without its newline; nothing when the
  // patience ran out or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds patience = kChildPatience);
  // The exit code (as RunResult's) once it ended, or nothing when it did not
  // end within the patience.
  std::optional<int> WaitExit(std::chrono::milliseconds patience = kChildPatience);
  // Waits for the end however long it takes.
  int Wait();
  bool Running() { return !WaitExit(std::chrono::milliseconds(0)).has_value(); }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int endSignal_ = SIGKILL;
  std::string buffered_;
  std::optional<int> exit_;
};

}  // namespace orvex::testing
