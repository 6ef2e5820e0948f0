#pragma once
// Forked children for tests of code that keeps no state across a fork (INI
// files) and of writers that race each other.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Starts `count` children that each wait for one byte on a shared pipe, so
// they begin their work at the same moment; returns true when all succeed.
inline bool InChildrenAtOnce(int count, const std::function<bool(int index)>& body) {
  int gate[2];
  if (::pipe(gate) != 0) return false;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char go = 0;
      bool ok = ::read(gate[0], &go, 1) == 1;
      try {
        ok = ok && body(i);
      } catch (...) {
        ok = false;
      }
      ::_exit(ok ? 0 : 1);
    }
    if (pid > 0) children.push_back(pid);
  }
  ::close(gate[0]);
  const std::string go(static_cast<size_t>(count), 'g');
  const bool started = ::write(gate[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
  ::close(gate[1]);
  bool all_ok = started && static_cast<int>(children.size()) == count;
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    all_ok = all_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all_ok;
}
