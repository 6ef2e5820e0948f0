#include "host/framework/process/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "host/core/log/log.h"
#include "host/core/process/output_pieces.h"
#include "host/core/text/locale_charset.h"
#include "host/framework/process/child_process.h"
#include "host/framework/process/command_line.h"
#include "host/framework/process/sigpipe_held.h"

namespace orvex::process {
namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool LocaleIsUtf8() {
  const std::string charset = LocaleCharset();
  return charset == "UTF-8" || charset == "utf-8" || charset == "UTF8" || charset == "utf8";
}

// The input lines still to write, written as far as the pipe takes them
// without waiting, so a child that answers before it has read everything
// cannot stall the run.
class PendingInput {
 public:
  explicit PendingInput(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool Done() const { return line_ >= lines_.size(); }

  // False when the pipe broke (the child closed its input or ended).
  bool WriteSome(int fd) {
    SigpipeHeld held;
    while (!Done()) {
      const std::string& line = lines_[line_];
      const ssize_t n = write(fd, line.data() + offset_, line.size() - offset_);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return true;
        if (errno == EPIPE) held.Raised();
        OutputDebugError("OnProceseStart,Exception:write failed: " + std::to_string(errno));
        return false;
      }
      offset_ += static_cast<size_t>(n);
      if (offset_ == line.size()) {
        OutputDebugFmt("OnProceseStart read.size : %d,write.size : %d", line.size(), offset_);
        ++line_;
        offset_ = 0;
      }
    }
    return true;
  }

 private:
  std::vector<std::string> lines_;
  size_t line_ = 0, offset_ = 0;
};

// Reads the output pipe into pieces. Answers false once it has ended.
class OutputReader {
 public:
  OutputReader(int fd, const RunHandlers& handlers)
      : fd_(fd), handlers_(handlers), cutter_(LocaleIsUtf8()) {}

  // One read; false at the end of the output or on a read error.
  // `wouldBlock` is set when nothing was waiting.
  bool ReadOnce(bool& wouldBlock) {
    wouldBlock = false;
    char buffer[kMaxOutputPiece];
    const ssize_t n = read(fd_, buffer, cutter_.Room());
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && errno == EAGAIN) {
      wouldBlock = true;
      return true;
    }
    if (n <= 0) return false;
    Hand(cutter_.Take(std::string_view(buffer, static_cast<size_t>(n))));
    return true;
  }

  void Finish() { Hand(cutter_.Finish()); }

 private:
  void Hand(const std::string& piece) {
    if (!piece.empty() && handlers_.onOutput) handlers_.onOutput(piece);
  }

  int fd_;
  const RunHandlers& handlers_;
  OutputPieceCutter cutter_;
};

void Stream(ChildProcess& child, const RunHandlers& handlers) {
  PendingInput input(handlers.onStart ? handlers.onStart(child.Pid()) : std::vector<std::string>());
  SetNonBlocking(child.Input().Get());
  SetNonBlocking(child.Output().Get());
  if (!input.WriteSome(child.Input().Get()) || input.Done()) child.Input().Reset();

  OutputReader reader(child.Output().Get(), handlers);
  bool outputOpen = true, ended = false;
  while (outputOpen || !ended) {
    pollfd fds[3];
    nfds_t count = 0;
    int outputAt = -1, inputAt = -1, endAt = -1;
    if (outputOpen) fds[outputAt = count++] = {child.Output().Get(), POLLIN, 0};
    if (child.Input()) fds[inputAt = count++] = {child.Input().Get(), POLLOUT, 0};
    if (!ended && child.EndFd() >= 0) fds[endAt = count++] = {child.EndFd(), POLLIN, 0};
    if (count == 0) break;  // output ended and no pidfd: Wait does the rest
    if (handlers.waitReady) handlers.waitReady({fds, count});
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (inputAt >= 0 && fds[inputAt].revents != 0) {
      if (!input.WriteSome(child.Input().Get()) || input.Done()) child.Input().Reset();
    }
    bool wouldBlock = false;
    if (outputAt >= 0 && fds[outputAt].revents != 0) outputOpen = reader.ReadOnce(wouldBlock);
    if (endAt >= 0 && fds[endAt].revents != 0) {
      ended = true;
      // What the child wrote before it ended is in the pipe now; whatever
      // its own children write later is not waited for.
      while (outputOpen && reader.ReadOnce(wouldBlock) && !wouldBlock) {
      }
      break;
    }
  }
  child.Input().Reset();
  reader.Finish();
}

}  // namespace

pid_t ReadChildProcessOutput(const std::string& commandLine, const std::string& workDir,
                             const RunHandlers& handlers, int& exitCode) {
  exitCode = 0;
  OutputDebugError("ReadChildProcessOutput#0");
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::Spawn(SplitCommandLine(commandLine), workDir));
  } catch (const std::system_error& e) {
    OutputDebugError("ReadChildProcessOutput#CreateProcess:" + commandLine + "," + workDir +
                     ",error:" + std::to_string(e.code().value()));
    return 0;
  }
  try {
    Stream(*child, handlers);
  } catch (...) {
    // The child is still reaped, so an error in a handler leaves no zombie.
    child->Input().Reset();
    child->Output().Reset();
    exitCode = child->Wait();
    throw;
  }
  exitCode = child->Wait();
  return child->Pid();
}

int RunReadingBlocks(const std::vector<std::string>& argv,
                     const std::function<void(std::string_view block)>& onBlock,
                     const ReadyWait& waitReady) {
  ChildProcess child = ChildProcess::Spawn(argv, std::string());
  child.Input().Reset();
  const int output = child.Output().Get();
  SetNonBlocking(output);
  try {
    char buffer[1024];
    bool ended = false;
    for (;;) {
      if (!ended) {
        // A child that leaves a child of its own holding the pipe would keep
        // the output open long after it ended: the run ends with the child.
        pollfd fds[2] = {{output, POLLIN, 0}, {child.EndFd(), POLLIN, 0}};
        const nfds_t count = child.EndFd() >= 0 ? 2 : 1;
        if (waitReady) waitReady({fds, count});
        if (poll(fds, count, -1) < 0) {
          if (errno == EINTR) continue;
          throw std::system_error(errno, std::generic_category(), "poll");
        }
        ended = count == 2 && fds[1].revents != 0;
      }
      const ssize_t n = read(output, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // Once the child has ended, what it wrote has been read.
        if (ended) break;
        continue;
      }
      if (n <= 0) break;
      onBlock(std::string_view(buffer, static_cast<size_t>(n)));
    }
  } catch (...) {
    child.Output().Reset();
    child.Wait();
    throw;
  }
  child.Output().Reset();
  return child.Wait();
}

}  // namespace orvex::process
