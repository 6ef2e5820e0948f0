#pragma once
// Exit codes and the rule for ending a process a page names.
#include <cstdint>

namespace orvex::process {

// The exit code a page sees for a wait status: the program's own code, or
// 128 + the signal for a program that a signal ended (as shells report it).
int ExitCodeFromWaitStatus(int waitStatus);

enum class TerminateAction {
  NoValue,  // ids 0 to 4: nothing is done and no value is answered
  Refuse,   // an id the kernel would not read as one process: answer false
  Kill,     // signal that one process
};

// Ids are read as 32-bit integers. 0 to 4 (compared unsigned) are left alone.
// A negative id names a process group, or with -1 every process the caller
// may signal, so it is refused instead of being handed to kill().
TerminateAction ClassifyTerminateId(int32_t id);

}  // namespace orvex::process
