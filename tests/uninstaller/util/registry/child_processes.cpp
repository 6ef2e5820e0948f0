/*
 * Starts this test program again as children that play a registered role, and releases them
 * together through a pipe. RunChildProcesses passes the role, index and pipe descriptor in
 * environment variables; in the child, SetUp finds them before any test runs, waits for its byte,
 * plays the role and exits. A role must be registered during static initialization, or the child
 * will not find it.
 */
#include "tests/uninstaller/util/registry/child_processes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

extern char** environ;

namespace {

constexpr char kRoleVariable[] = "ORVEX_TEST_CHILD_ROLE";
constexpr char kIndexVariable[] = "ORVEX_TEST_CHILD_INDEX";
constexpr char kGateVariable[] = "ORVEX_TEST_CHILD_GATE";

// A function-local static exists from its first use, so registrations from other files' static
// initializers work in whatever order they run.
std::map<std::string, ChildRole>& Roles() {
  static std::map<std::string, ChildRole> roles;
  return roles;
}

// Runs before any test: a child plays its role and ends there.
class ChildRoleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* role = std::getenv(kRoleVariable);
    if (!role) return;
    const int index = std::atoi(std::getenv(kIndexVariable) ? std::getenv(kIndexVariable) : "0");
    const int gate = std::atoi(std::getenv(kGateVariable) ? std::getenv(kGateVariable) : "-1");
    char go = 0;
    // Blocks until the parent writes; if the parent closes the pipe without a byte for this child,
    // read returns 0 and the role is not played.
    bool ok = gate >= 0 && ::read(gate, &go, 1) == 1;
    const auto found = Roles().find(role);
    ok = ok && found != Roles().end() && found->second(index);
    std::exit(ok ? 0 : 1);  // exit, not _exit: open databases are closed properly
  }
};

const bool kEnvironmentAdded =
    (::testing::AddGlobalTestEnvironment(new ChildRoleEnvironment), true);

}  // namespace

bool RegisterChildRole(const std::string& name, ChildRole role) {
  Roles()[name] = std::move(role);
  return kEnvironmentAdded;
}

bool RunChildProcesses(const std::string& role, int count) {
  int gate[2];
  if (::pipe(gate) != 0) return false;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      ::setenv(kRoleVariable, role.c_str(), 1);
      ::setenv(kIndexVariable, std::to_string(i).c_str(), 1);
      ::setenv(kGateVariable, std::to_string(gate[0]).c_str(), 1);
      char program[] = "/proc/self/exe";
      char* argv[] = {program, nullptr};
      ::execve(program, argv, environ);
      ::_exit(127);
    }
    if (pid > 0) children.push_back(pid);
  }
  return OpenGateAndReap(gate, children, count);
}

bool OpenGateAndReap(const int gate[2], const std::vector<pid_t>& children, int count) {
  ::close(gate[0]);
  const std::string go(children.size(), 'g');
  const bool started = ::write(gate[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
  ::close(gate[1]);
  bool all_ok = started && static_cast<int>(children.size()) == count;
  // Every started child is waited for, even after a failure, so none stays behind as a zombie.
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    all_ok = all_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all_ok;
}
