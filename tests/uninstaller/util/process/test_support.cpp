/*
 * Gives the process tests names unique to this process, paths of programs to run, children with
 * optional pipes, and polling. Alive reads a process's state from /proc, and Eventually repeats a
 * check until it holds, for changes that another process makes in its own time.
 */
#include "tests/uninstaller/util/process/test_support.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace process_test {

std::string UniqueName(const std::string& tag) {
  static std::atomic<int> counter{0};
  return "Orvex" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

std::string ProbePath() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "util_process_probe").string();
}

std::string SleepPath() { return fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep"; }
std::string ShPath() { return fs::exists("/usr/bin/sh") ? "/usr/bin/sh" : "/bin/sh"; }

// The lambda is called on the spot because the base constructor needs its options complete before
// it runs.
Child::Child(const std::vector<std::string>& argv, bool withPipes)
    : ChildProcess(argv, [withPipes] {
        orvex::testing::ChildOptions options;
        options.inputPipe = withPipes;
        options.outputPipe = withPipes;
        return options;
      }()) {}

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

bool Alive(pid_t pid) {
  // stdio, not streams: a read of a process that is ending fails, and a
  // stream buffer would throw.
  std::string stat;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    stat.assign(buffer, n);
    std::fclose(f);
  }
  // The command name may itself contain ")", so the last one counts: in "7 (a) b) S" close is 7
  // and the state letter is at 9. An unreadable file leaves stat empty, which means not alive.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace process_test
