#pragma once
// One child program with its standard input and its joined standard output
// and error as pipes. Children inherit none of the host's other descriptors
// (bridge sockets, the X connection, the log file): every pipe end is made
// close-on-exec and the child closes everything above standard error before
// it runs the program. Signal dispositions and the mask are reset, so a
// child does not inherit what GLib or GTK changed in the host.
#include <sys/types.h>

#include <string>
#include <system_error>
#include <vector>

#include "host/framework/bridge/owned_fd.h"

namespace orvex::process {

class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH when it has no slash) with the given
  // arguments, in `workDir` when it is not empty. Throws std::system_error
  // with the system's error code when the program cannot be started.
  static ChildProcess Spawn(const std::vector<std::string>& argv, const std::string& workDir);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t Pid() const { return pid_; }
  OwnedFd& Input() { return input_; }
  OwnedFd& Output() { return output_; }
  // Readable once the child has ended; -1 when the kernel has no pidfd.
  int EndFd() const { return pidfd_.Get(); }

  // Waits for the child to end (once) and answers its exit code, 128 + the
  // signal for a child a signal ended.
  int Wait();

 private:
  ChildProcess() = default;

  pid_t pid_ = -1;
  bool reaped_ = false;
  int exitCode_ = 0;
  OwnedFd input_, output_, pidfd_;
};

}  // namespace orvex::process
