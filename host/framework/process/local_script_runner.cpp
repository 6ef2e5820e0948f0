#include "host/framework/process/local_script_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "host/core/log/program_location.h"
#include "host/framework/process/child_process.h"
#include "host/framework/process/sigpipe_held.h"

namespace orvex::process {
namespace {

using script::ScriptResult;
using Clock = std::chrono::steady_clock;

ScriptResult Failure(std::string message) {
  ScriptResult result;
  result.kind = ScriptResult::Kind::Error;
  result.text = std::move(message);
  return result;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes what the pipe takes now; false when the helper stopped reading.
bool WriteSome(int fd, const std::string& bytes, size_t& offset) {
  SigpipeHeld held;
  while (offset < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + offset, bytes.size() - offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n < 0) {
      if (errno == EPIPE) held.Raised();
      return false;
    }
    offset += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ScriptResult RunLocalScript(const script::LocalScriptRequest& request,
                            std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  const std::string helper = (ProgramFolder() / kLocalScriptHelper).string();
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::Spawn({helper}, ""));
  } catch (const std::system_error& e) {
    return Failure("cannot start " + helper + ": " + e.what());
  }
  const std::string input = script::EncodeRequest(request);
  size_t written = 0;
  std::string output;
  SetNonBlocking(child->Input().Get());
  SetNonBlocking(child->Output().Get());
  bool timedOut = false;
  for (;;) {
    if (written == input.size() && child->Input()) child->Input().Reset();
    pollfd fds[2] = {{child->Output().Get(), POLLIN, 0}, {child->Input().Get(), POLLOUT, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    const int ready = poll(fds, child->Input() ? 2 : 1, static_cast<int>(left) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      const int error = errno;
      kill(child->Pid(), SIGKILL);
      child->Wait();
      return Failure("poll failed: " + std::to_string(error));
    }
    if (child->Input() && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 &&
        !WriteSome(child->Input().Get(), input, written))
      child->Input().Reset();
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      char buffer[65536];
      const ssize_t n = read(child->Output().Get(), buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      output.append(buffer, static_cast<size_t>(n));
    }
  }
  if (timedOut) {
    kill(child->Pid(), SIGKILL);
    child->Wait();
    return Failure("the script ran longer than " + std::to_string(limit.count()) + " ms");
  }
  const int exitCode = child->Wait();
  if (std::optional<ScriptResult> result = script::DecodeResult(output)) return *result;
  return Failure("the script helper ended without an answer (exit code " +
                 std::to_string(exitCode) + ")");
}

}  // namespace orvex::process
