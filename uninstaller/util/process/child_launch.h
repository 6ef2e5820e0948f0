#pragma once
// Starting child programs: fork and exec with the pieces the helpers need
// (standard handles, a working folder, another user's identity), and waiting.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uninstaller/util/process/process_token.h"

namespace orvex::util {

namespace process_detail {

struct LaunchRequest {
  // argv[0] names the program; without a '/' it is looked up on PATH.
  std::vector<std::string> argv;
  // Empty: the caller's current folder.
  std::string folder;
  // When set and the caller runs as root, the child drops to this identity
  // (groups, group, user, and the user's HOME, USER, LOGNAME and session
  // folders) before the program starts. A non-root caller starts it as itself.
  std::optional<ProcessToken> runAs;
  // -1 keeps the caller's handle.
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

// True when a start with this identity really changes the user: the caller
// runs as root and the identity is another user's.
bool WillDropTo(const std::optional<ProcessToken>& user);

// The environment a program started as the user sees, as changes to the
// caller's: HOME, USER, LOGNAME from the user database, and XDG_RUNTIME_DIR and
// the session bus address of the user's runtime folder (removed when the user
// has none). A missing value means "unset".
std::vector<std::pair<std::string, std::optional<std::string>>> UserEnvironment(
    const ProcessToken& user);

// Drops the calling process to the identity. Safe between fork and exec; false
// when any step fails or root's rights could be taken back afterwards.
bool DropIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups);

// Starts the program. The child's id, or -1 with error set to an errno value
// (a program that cannot be run is reported here, not as an exit code).
pid_t StartChild(const LaunchRequest& launch, int& error);

// Starts the program so that nobody has to wait for it: it is handed to the
// system at once and never left behind as a zombie. 0, or an errno value.
int StartDetached(const LaunchRequest& launch);

// The exit code as the callers report it: the code of a normal exit, or 128 +
// the signal that ended the process.
std::uint32_t ExitCodeFromStatus(int status);

// One started child, waited for with a time limit or without one. The child is
// always reaped: at the latest when the watch goes away.
class ChildWatch {
 public:
  explicit ChildWatch(pid_t pid);
  ~ChildWatch();
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  // True when the child has ended within the time (it is not reaped yet).
  bool WaitEnded(int milliseconds);
  // The exit code when the child has ended, reaping it; nothing while it runs.
  std::optional<std::uint32_t> TryExitCode();
  // Waits without a time limit and gives the exit code.
  std::uint32_t ExitCode();

 private:
  pid_t pid_;
  int pidfd_ = -1;
  std::optional<std::uint32_t> exitCode_;
};

}  // namespace process_detail

}  // namespace orvex::util
