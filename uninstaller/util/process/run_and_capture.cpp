/*
 * Runs a program with its output on a pipe and feeds that output to a callback while the program
 * runs. RunAndCapture creates the pipes, starts the child, closes its own copies of the child's
 * ends, then alternates short waits with ReadPipeOutput passes. A pass asks how many bytes are
 * waiting before it reads, so a quiet child does not block the loop. The result variable is shared
 * by the passes and the exit check, so the later write wins.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "uninstaller/util/process/child_launch.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/run.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

// Owns both ends of a pipe. The value -1 marks an end as closed, so ends can be closed early and
// the destructor closes only what is left.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void CloseRead() { CloseOne(0); }
  void CloseWrite() { CloseOne(1); }

 private:
  void CloseOne(int i) {
    if (fds_[i] >= 0) close(fds_[i]);
    // Once closed, the number may be given to another file; without this reset the destructor
    // could close that one.
    fds_[i] = -1;
  }
  int fds_[2];
};

// A callback that throws ends the pass like one that answers false: nothing
// thrown by the caller's code travels back through the reading loop.
bool HandChunk(OutputCallback callback, const char* data, std::uint32_t size, void* user) {
  try {
    return callback(data, size, user);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool ReadPipeOutput(int pipeReadFd, std::uint32_t& errorCode, std::uint32_t chunkSize,
                    OutputCallback callback, void* user) {
  // A chunk of 0 bytes could never drain the pipe, and a writer would wait forever.
  if (chunkSize == 0) {
    errorCode = EINVAL;
    return false;
  }
  int waiting = 0;
  if (ioctl(pipeReadFd, FIONREAD, &waiting) != 0) {
    errorCode = static_cast<std::uint32_t>(errno);
    return false;
  }
  try {
    std::vector<char> buffer;
    while (waiting > 0) {
      if (buffer.empty()) buffer.resize(chunkSize);
      // The waiting count was taken once, so output arriving during the pass is left for the next
      // one. With 10 bytes waiting and a chunk size of 4 the reads ask for 4, 4 and 2 bytes.
      const size_t want = std::min<size_t>(chunkSize, static_cast<size_t>(waiting));
      ssize_t got = 0;
      do {
        got = ::read(pipeReadFd, buffer.data(), want);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        // A read of 0 bytes sets no errno, so the pass fails with code 0.
        errorCode = got < 0 ? static_cast<std::uint32_t>(errno) : 0;
        return false;
      }
      // Without a callback the bytes are still read and dropped, which keeps the child from
      // blocking on a full pipe.
      if (callback && !HandChunk(callback, buffer.data(), static_cast<std::uint32_t>(got), user)) {
        // Refusing a piece ends this pass only and still counts as success; RunAndCapture goes on
        // with another pass later.
        break;
      }
      if (got >= waiting) break;
      waiting -= static_cast<int>(got);
    }
  } catch (...) {
    errorCode = ENOMEM;
    return false;
  }
  return true;
}

std::uint32_t RunAndCapture(const std::wstring& commandLine, int /*showMode*/,
                            const std::wstring& folder, std::uint32_t chunkSize,
                            OutputCallback callback, void* user, std::uint32_t& exitCode) {
  try {
    exitCode = 0;
    if (chunkSize == 0) return EINVAL;
    Pipe input;
    Pipe output;
    if (!input.ok() || !output.ok()) return static_cast<std::uint32_t>(errno);

    auto argv = process_detail::SplitCommandLineNative(commandLine);
    if (!argv) return EINVAL;
    process_detail::LaunchRequest launch;
    launch.argv = std::move(*argv);
    launch.folder = WideToAnsi(folder);
    launch.stdinFd = input.read();
    launch.stdoutFd = output.write();
    launch.stderrFd = output.write();
    int error = 0;
    const pid_t pid = process_detail::StartChild(launch, error);
    if (pid <= 0) return static_cast<std::uint32_t>(error);

    // The child holds its own ends now. Nothing is ever written to its input,
    // so it sees the end of input at once rather than waiting forever.
    input.CloseRead();
    input.CloseWrite();
    output.CloseWrite();

    process_detail::ChildWatch child(pid);
    std::uint32_t result = 0;
    while (!child.WaitEnded(10)) {
      if (const auto code = child.TryExitCode()) {
        result = *code;
        break;
      }
      // A failed pass leaves its errno in result but does not stop the loop, so the child is still
      // waited for.
      ReadPipeOutput(output.read(), result, chunkSize, callback, user);
    }
    // Output written after the last pass still waits in the pipe and is collected here. If this
    // read fails, its errno replaces an exit code already held in result.
    ReadPipeOutput(output.read(), result, chunkSize, callback, user);
    exitCode = child.ExitCode();
    return result;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace orvex::util
