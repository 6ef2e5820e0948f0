#pragma once
// Running a child and streaming what it writes, for the page's process calls.
//
// Nothing here sleeps or polls on a timer: the runner waits in poll() on the
// output pipe, the input pipe while input is pending, and the child's pidfd,
// so output is handed on as soon as the child writes it and the run ends as
// soon as the child does.
#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::process {

// Returns once one of the descriptors is ready for what it asks, or when the
// runner should wait on its own after all (it then blocks in poll()). A run
// on the main thread passes one that keeps the main loop going meanwhile,
// so only the calling page waits for its child; none, a plain poll().
using ReadyWait = std::function<void(std::span<const pollfd> fds)>;

struct RunHandlers {
  // Called once the child runs, before anything is read from it. Answers
  // the bytes to write to its standard input, one entry per line (each is
  // traced when written); the input is closed after them.
  std::function<std::vector<std::string>(pid_t pid)> onStart;
  // One piece of output: at most 4096 bytes, never ending inside a UTF-8
  // character when the locale's character set is UTF-8.
  std::function<void(std::string_view piece)> onOutput;
  ReadyWait waitReady;
};

// Splits the command line, starts the program in `workDir` (empty: the
// host's current folder) with standard error joined to standard output,
// writes its input and hands its output on until it has ended, then drains
// the pipe once more. Answers the process id and sets `exitCode`; answers 0
// with `exitCode` 0 when the program could not be started, after the error
// trace "ReadChildProcessOutput#CreateProcess:<command>,<folder>,error:<code>".
// Output that the child's own children write after it ended is not waited for.
pid_t ReadChildProcessOutput(const std::string& commandLine, const std::string& workDir,
                             const RunHandlers& handlers, int& exitCode);

// Runs argv (passed as it is) with standard error joined and input closed,
// handing the output on in blocks of at most 1024 bytes until the child has
// ended and what it wrote is read (output its own children write later is
// not waited for), and answers the exit code. Throws std::system_error when
// it cannot start.
int RunReadingBlocks(const std::vector<std::string>& argv,
                     const std::function<void(std::string_view block)>& onBlock,
                     const ReadyWait& waitReady = {});

}  // namespace orvex::process
