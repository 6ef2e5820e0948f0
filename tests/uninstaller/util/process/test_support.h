#pragma once
// Real child processes for the process helpers' tests.
// Children are started by tests/support, independently of the code under test.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/uninstaller/util/sandbox.h"

namespace process_test {

// A name no other process on the machine has: tag, this test process's id, a counter.
std::string UniqueName(const std::string& tag);

// The helper program built beside the test program.
std::string ProbePath();
std::string SleepPath();
std::string ShPath();

using orvex::testing::RunOptions;
using orvex::testing::RunProgram;
using orvex::testing::RunResult;

// A child whose id the library's process calls take; with `withPipes` it
// reads commands on standard input and answers on standard output, as the
// probe does.
class Child : public orvex::testing::ChildProcess {
 public:
  explicit Child(const std::vector<std::string>& argv, bool withPipes = false);
  std::uint32_t id() const { return static_cast<std::uint32_t>(Pid()); }
};

// Polls until the condition holds; false after a generous bound (a failure, not a timing).
bool Eventually(const std::function<bool()>& condition);

// True while /proc lists the process as alive (not a zombie).
bool Alive(pid_t pid);

}  // namespace process_test
