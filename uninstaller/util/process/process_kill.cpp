#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/process/proc_snapshot.h"
#include "uninstaller/util/process/process_scan.h"

namespace orvex::util {

using process_detail::CurrentProcessId;
using process_detail::ParentIdOf;
using process_detail::ReadExecutableName;
using process_detail::SameProcessName;
using process_detail::TakeProcessSnapshot;
using process_detail::WriteDebugLine;

namespace {

// A process id found in a scan may be reused by another program before the
// signal goes out. A pidfd holds on to one process: the check that it is the
// one meant is made after the pidfd was taken, and the signal goes through
// the pidfd, so it reaches that process or, if it has ended, nobody.
class ProcessHandle {
 public:
  explicit ProcessHandle(std::uint32_t id)
      : fd_(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0))),
        id_(id),
        supported_(fd_ >= 0 || errno != ENOSYS) {}
  ~ProcessHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  // Termination is immediate and cannot be refused, as on the system this
  // library was first written for. False when the process may not be
  // signalled (another user's, without the right) or is already gone.
  bool Kill() const {
    if (fd_ >= 0) return ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0) == 0;
    // A kernel without pidfds: the plain signal is all there is.
    return !supported_ && ::kill(static_cast<pid_t>(id_), SIGKILL) == 0;
  }
  // True while the process the handle holds is still there (zombies included).
  bool Alive() const {
    if (fd_ >= 0)
      return ::syscall(SYS_pidfd_send_signal, fd_, 0, nullptr, 0) == 0 || errno == EPERM;
    return !supported_;
  }

 private:
  int fd_;
  std::uint32_t id_;
  bool supported_;
};

bool ValidId(std::uint32_t id) {
  // Ids come from /proc and are positive; never signal a group or everyone.
  return id != 0 && id <= static_cast<std::uint32_t>(INT32_MAX);
}

// Ends the process when `still_meant` holds for it once it is held by a
// pidfd; the check reads /proc, and the process being alive afterwards shows
// that what was read was this process and not a successor under its id.
bool TerminateIf(std::uint32_t id, const std::function<bool()>& still_meant) {
  if (!ValidId(id)) return false;
  const ProcessHandle process(id);
  if (!still_meant() || !process.Alive()) return false;
  return process.Kill();
}

bool Terminate(std::uint32_t id) {
  return TerminateIf(id, [] { return true; });
}

// True when the process still runs the named program, named by its
// executable link (or has none at all, as a kernel task).
bool StillNamed(std::uint32_t id, const std::wstring& name) {
  const auto current = ReadExecutableName(id);
  return current.fromExecutable && SameProcessName(name, current.name);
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
        // A name the process gave itself while its executable could not be
        // examined proves nothing: such a process is left alone, like one
        // that may not be opened.
        if (!entry.nameFromExecutable ||
            !TerminateIf(entry.id, [&] { return StillNamed(entry.id, name); })) {
          WriteDebugLine(L"KillProcess获取进程句柄失败！");
        }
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
    // Only direct children: their own children are left running. A child is
    // ended only while it is still this parent's.
    for (const std::uint32_t child : children) {
      TerminateIf(child, [&] { return ParentIdOf(child) == id; });
    }
    KillProcessById(id);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace orvex::util
