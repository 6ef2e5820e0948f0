#include "host/framework/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/core/process/exit_status.h"

extern char** environ;

namespace orvex::process {
namespace {

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void Check(int error, const char* what) {
  if (error != 0) throw std::system_error(error, std::generic_category(), what);
}

std::pair<OwnedFd, OwnedFd> MakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) Check(errno, "pipe2");
  return {OwnedFd(ends[0]), OwnedFd(ends[1])};
}

}  // namespace

ChildProcess ChildProcess::Spawn(const std::vector<std::string>& argv, const std::string& workDir) {
  if (argv.empty() || argv.front().empty())
    throw std::system_error(ENOENT, std::generic_category(), "no program named");
  auto [inputRead, inputWrite] = MakePipe();
  auto [outputRead, outputWrite] = MakePipe();

  SpawnSetup setup;
  Check(posix_spawn_file_actions_adddup2(&setup.actions, inputRead.Get(), 0), "adddup2");
  Check(posix_spawn_file_actions_adddup2(&setup.actions, outputWrite.Get(), 1), "adddup2");
  Check(posix_spawn_file_actions_adddup2(&setup.actions, outputWrite.Get(), 2), "adddup2");
  // Close-on-exec covers our own descriptors; this also covers those a
  // library opened without it.
  Check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3), "addclosefrom");
  if (!workDir.empty())
    Check(posix_spawn_file_actions_addchdir_np(&setup.actions, workDir.c_str()), "addchdir");

  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  Check(posix_spawnattr_setsigdefault(&setup.attributes, &all), "setsigdefault");
  Check(posix_spawnattr_setsigmask(&setup.attributes, &none), "setsigmask");
  Check(posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
        "setflags");

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  ChildProcess child;
  // glibc's posix_spawn reports a program that could not be run (missing,
  // not executable, a bad folder) as its result, not as an exit code.
  Check(posix_spawnp(&child.pid_, args[0], &setup.actions, &setup.attributes, args.data(), environ),
        "posix_spawn");
  child.input_ = std::move(inputWrite);
  child.output_ = std::move(outputRead);
  // The child is not reaped before Wait, so its id cannot have been reused.
  const long pidfd = syscall(SYS_pidfd_open, child.pid_, 0);
  if (pidfd >= 0) {
    child.pidfd_ = OwnedFd(static_cast<int>(pidfd));
    fcntl(child.pidfd_.Get(), F_SETFD, FD_CLOEXEC);
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      exitCode_(other.exitCode_),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      pidfd_(std::move(other.pidfd_)) {}

ChildProcess::~ChildProcess() {
  // Reap a child that has already ended; one that still runs is left alone
  // (a started program is never stopped because its run was abandoned).
  if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, WNOHANG);
}

int ChildProcess::Wait() {
  if (reaped_ || pid_ <= 0) return exitCode_;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  reaped_ = true;
  exitCode_ = result == pid_ ? ExitCodeFromWaitStatus(status) : 0;
  return exitCode_;
}

}  // namespace orvex::process
