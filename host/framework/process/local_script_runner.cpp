#include "host/framework/process/local_script_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "host/core/log/program_location.h"
#include "host/framework/process/child_process.h"
#include "host/framework/process/sigpipe_held.h"

namespace orvex::process {
namespace {

using script::ScriptResult;
using Clock = std::chrono::steady_clock;

// How often a running script's memory is looked at. A script that fills
// memory as fast as it can gets a few tens of megabytes past the limit in
// this time at most.
constexpr std::chrono::milliseconds kMemoryCheckPeriod{5};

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

// A process's resident set in bytes; 0 when it cannot be read (it has ended).
std::uint64_t ResidentBytes(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(file, "%llu %llu", &size, &resident);
  std::fclose(file);
  return read == 2 ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

struct Helper {
  ChildProcess child;
  std::string path;
  std::string received;  // answer bytes not yet taken as a frame
};

std::mutex& HelperMutex() {
  static std::mutex mutex;
  return mutex;
}

// The helper kept ready between calls. Leaving it at exit closes its input,
// which ends it.
std::optional<Helper>& ReadyHelper() {
  static std::optional<Helper> helper;
  return helper;
}

std::string HelperPath() { return (ProgramFolder() / kLocalScriptHelper).string(); }

// Kills the helper (whatever it is doing) and reaps it; answers its exit code.
int Discard(std::optional<Helper>& helper) {
  if (!helper) return 0;
  kill(helper->child.Pid(), SIGKILL);
  const int exitCode = helper->child.Wait();
  helper.reset();
  return exitCode;
}

// Throws std::system_error when the helper cannot be started.
void Start(std::optional<Helper>& helper, const std::string& path) {
  helper.emplace(Helper{ChildProcess::Spawn({path}, ""), path, {}});
  SetNonBlocking(helper->child.Input().Get());
  SetNonBlocking(helper->child.Output().Get());
}

// An idle helper writes nothing: output to read, or its end, means it has
// gone (a crash, a kill from outside) or is broken.
bool IsIdleAndAlive(Helper& helper) {
  if (!helper.received.empty()) return false;
  pollfd fd{helper.child.Output().Get(), POLLIN, 0};
  return poll(&fd, 1, 0) == 0;
}

// A call ended with the helper in an unknown state: it is replaced at once,
// so the next call finds a fresh one ready.
ScriptResult Replace(std::optional<Helper>& helper, ScriptResult failure) {
  const std::string path = helper ? helper->path : HelperPath();
  Discard(helper);
  try {
    Start(helper, path);
  } catch (const std::system_error&) {
    // The next call reports it.
  }
  return failure;
}

ScriptResult Run(std::optional<Helper>& helper, const script::LocalScriptRequest& request,
                 std::chrono::milliseconds limit, std::uint64_t memoryLimit) {
  const Clock::time_point deadline = Clock::now() + limit;
  const std::string path = HelperPath();
  if (helper && (helper->path != path || !IsIdleAndAlive(*helper))) Discard(helper);
  if (!helper) {
    try {
      Start(helper, path);
    } catch (const std::system_error& e) {
      return Failure("cannot start " + path + ": " + e.what());
    }
  }
  Helper& h = *helper;
  const std::string input = script::EncodeFrame(script::EncodeRequest(request));
  size_t written = 0;
  bool inputOpen = true;
  Clock::time_point lastMemoryCheck = Clock::now();
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return Replace(
          helper, Failure("the script ran longer than " + std::to_string(limit.count()) + " ms"));
    }
    const bool writing = inputOpen && written < input.size();
    pollfd fds[2] = {{h.child.Output().Get(), POLLIN, 0}, {h.child.Input().Get(), POLLOUT, 0}};
    const int wait = static_cast<int>(std::min(left, kMemoryCheckPeriod).count()) + 1;
    const int ready = poll(fds, writing ? 2 : 1, wait);
    if (ready < 0 && errno != EINTR)
      return Replace(helper, Failure("poll failed: " + std::to_string(errno)));
    if (Clock::now() - lastMemoryCheck >= kMemoryCheckPeriod) {
      lastMemoryCheck = Clock::now();
      if (ResidentBytes(h.child.Pid()) > memoryLimit)
        return Replace(helper, Failure("the script used more than " +
                                       std::to_string(memoryLimit >> 20) + " MB of memory"));
    }
    if (ready <= 0) continue;
    if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 &&
        !WriteSome(h.child.Input().Get(), input, written))
      inputOpen = false;
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
    char buffer[65536];
    const ssize_t n = read(h.child.Output().Get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      const int exitCode = Discard(helper);
      return Replace(helper, Failure("the script helper ended without an answer (exit code " +
                                     std::to_string(exitCode) + ")"));
    }
    h.received.append(buffer, static_cast<size_t>(n));
    bool tooLarge = false;
    // The helper answers an error for a value over the limit itself; this
    // keeps a helper that does not from costing the host the memory.
    std::optional<script::Frame> frame =
        script::TakeFrame(h.received, script::kMaxScriptAnswerBytes + 64, tooLarge);
    if (tooLarge) {
      return Replace(helper, Failure("the script's answer is larger than " +
                                     std::to_string(script::kMaxScriptAnswerBytes) + " bytes"));
    }
    if (!frame) continue;
    std::optional<ScriptResult> result = script::DecodeResult(frame->message);
    if (!result) return Replace(helper, Failure("the script helper sent a broken answer"));
    if ((frame->flags & script::kRetiring) != 0 || !h.received.empty()) Replace(helper, {});
    return *result;
  }
}

}  // namespace

ScriptResult RunLocalScript(const script::LocalScriptRequest& request,
                            std::chrono::milliseconds limit, std::uint64_t memoryLimit) {
  const std::lock_guard<std::mutex> lock(HelperMutex());
  return Run(ReadyHelper(), request, limit, memoryLimit);
}

void PrepareLocalScriptHelper() {
  const std::lock_guard<std::mutex> lock(HelperMutex());
  std::optional<Helper>& helper = ReadyHelper();
  if (helper) return;
  try {
    Start(helper, HelperPath());
  } catch (const std::system_error& e) {
    (void)e;  // the first call reports it
  }
}

pid_t LocalScriptHelperPid() {
  const std::lock_guard<std::mutex> lock(HelperMutex());
  const std::optional<Helper>& helper = ReadyHelper();
  return helper ? helper->child.Pid() : 0;
}

}  // namespace orvex::process
