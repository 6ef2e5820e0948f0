#pragma once
// Forked children for tests of code that keeps no state across a fork (INI
// files) and of writers that race each other.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "tests/uninstaller/util/registry/child_processes.h"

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
  return OpenGateAndReap(gate, children, count);
}
