/*
 * Stateless mappings from a wait status and from a process id.
 */
#include "host/core/process/exit_status.h"

#include <sys/wait.h>

namespace orvex::process {

int ExitCodeFromWaitStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 0;
}

TerminateAction ClassifyTerminateId(int32_t id) {
  // The cast turns -1 into 4294967295, so negative ids fall through to the next test.
  if (static_cast<uint32_t>(id) <= 4) return TerminateAction::NoValue;
  if (id < 0) return TerminateAction::Refuse;
  return TerminateAction::Kill;
}

}  // namespace orvex::process
