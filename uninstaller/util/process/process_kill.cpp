#include <signal.h>

#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/process/proc_snapshot.h"
#include "uninstaller/util/process/process_scan.h"

using process_detail::CurrentProcessId;
using process_detail::SameProcessName;
using process_detail::TakeProcessSnapshot;
using process_detail::WriteDebugLine;

namespace {

// Termination is immediate and cannot be refused, as on the system this
// library was first written for. False when the process may not be signalled
// (another user's, without the right) or is already gone.
bool Terminate(std::uint32_t id) {
  // Ids come from /proc and are positive; never signal a group or everyone.
  if (id == 0 || id > static_cast<std::uint32_t>(INT32_MAX)) return false;
  return kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

}  // namespace

bool KillProcess(const std::vector<std::wstring>& names) {
  try {
    const std::uint32_t self = CurrentProcessId();
    const auto snapshot = TakeProcessSnapshot();
    if (!snapshot) return false;
    for (const auto& entry : *snapshot) {
      // The walk goes on after a match: a process that matches two entries is
      // handled twice, as the callers expect.
      for (const auto& name : names) {
        if (!SameProcessName(name, entry.exeName) || entry.id == self) continue;
        if (!Terminate(entry.id)) WriteDebugLine(L"KillProcess获取进程句柄失败！");
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool KillProcess(const std::wstring& name) {
  try {
    return KillProcess(std::vector<std::wstring>{name});
  } catch (...) {
    return false;
  }
}

bool KillProcessById(std::uint32_t id) {
  try {
    const std::uint32_t self = CurrentProcessId();
    const auto snapshot = TakeProcessSnapshot();
    if (!snapshot) return false;
    for (const auto& entry : *snapshot) {
      if (entry.id == id && entry.id != self) Terminate(entry.id);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool KillProcessTree(std::uint32_t id) {
  try {
    const std::uint32_t self = CurrentProcessId();
    std::vector<std::uint32_t> children;
    // Id 0 is nobody's process, but the kernel lists its own first tasks as
    // its children; asking for that "tree" ends nothing.
    if (id != 0) {
      const auto snapshot = TakeProcessSnapshot();
      if (!snapshot) return false;
      for (const auto& entry : *snapshot) {
        if (entry.parentId == id && entry.id != self) children.push_back(entry.id);
      }
    }
    // Only direct children: their own children are left running.
    for (const std::uint32_t child : children) KillProcessById(child);
    KillProcessById(id);
    return true;
  } catch (...) {
    return false;
  }
}
