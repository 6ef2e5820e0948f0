/*
 * Forks and executes a program, if asked under another user's identity, and collects its exit
 * code. Prepare does the PATH search and builds the argument and environment arrays before the
 * fork; ExecChild then sets signals, handles, folder and identity, in that order, and calls
 * execve. A close-on-exec pipe joins the two sides: the child writes an errno value into it on
 * failure, while end of file without data tells the parent that exec went through. StartChild
 * leaves a running child for its caller to reap, which ChildWatch does; StartDetached puts a
 * short-lived process in between instead.
 */
#include "uninstaller/util/process/child_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "uninstaller/util/text/convert.h"

extern char** environ;

namespace orvex::util {

namespace process_detail {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// PATH is searched here, before the fork, so that the child only calls what is
// safe between fork and exec.
std::optional<std::string> ResolveProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The bound includes dirs.size() so that a trailing colon still yields its empty last entry: for
  // "/bin:" the second round starts at 5, finds an empty name and looks in the current folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Everything the child needs, built before the fork.
struct Prepared {
  std::string program;
  std::vector<std::string> argStore;
  // These pointers, like those in envp, point into the strings of argStore and envStore. Moving a
  // Prepared keeps them valid because the vectors hand over their storage; copying one would leave
  // them aimed at the source's strings.
  std::vector<char*> argv;
  std::vector<std::string> envStore;
  std::vector<char*> envp;
  std::vector<gid_t> groups;
  bool dropIdentity = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

bool HasKey(const char* entry, std::string_view key) {
  // A match over the key's full length proves that the entry is at least that long, so reading the
  // next character stays in bounds. The '=' test keeps "HOMEPAGE=x" from matching HOME.
  return std::strncmp(entry, key.data(), key.size()) == 0 && entry[key.size()] == '=';
}

void BuildEnvironment(Prepared& p, const ProcessToken& user) {
  const auto changes = UserEnvironment(user);
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const auto& change : changes) replaced = replaced || HasKey(*e, change.first);
    // Every changed key is left out here, even one without a new value; the loop below adds back
    // only those with a value, so the others end up unset.
    if (!replaced) p.envStore.emplace_back(*e);
  }
  for (const auto& [key, value] : changes) {
    if (value) p.envStore.push_back(key + "=" + *value);
  }
}

std::optional<Prepared> Prepare(const LaunchRequest& launch, int& error) {
  if (launch.argv.empty()) {
    error = EINVAL;
    return std::nullopt;
  }
  Prepared p;
  const auto program = ResolveProgram(launch.argv.front());
  if (!program) {
    error = ENOENT;
    return std::nullopt;
  }
  p.program = *program;
  p.argStore = launch.argv;
  for (auto& a : p.argStore) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  p.dropIdentity = WillDropTo(launch.runAs);
  if (p.dropIdentity) {
    p.uid = static_cast<uid_t>(launch.runAs->uid);
    p.gid = static_cast<gid_t>(launch.runAs->gid);
    for (const auto g : launch.runAs->groups) p.groups.push_back(static_cast<gid_t>(g));
    BuildEnvironment(p, *launch.runAs);
    // Pointers are taken only once envStore is complete, since a later push_back could move the
    // strings.
    for (auto& e : p.envStore) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
  }
  return p;
}

[[noreturn]] void ReportAndExit(int reportFd, int err) {
  ssize_t ignored = write(reportFd, &err, sizeof err);
  (void)ignored;
  // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
  // otherwise run or be flushed a second time.
  _exit(127);
}

bool PlaceHandle(int from, int to) {
  if (from < 0) return true;
  if (from == to) {
    // dup2 onto the same number does nothing and would leave FD_CLOEXEC set, so exec would close
    // the handle; the flag is cleared by hand. In the other case dup2 gives a copy without the
    // flag.
    const int flags = fcntl(to, F_GETFD);
    return flags >= 0 && fcntl(to, F_SETFD, flags & ~FD_CLOEXEC) == 0;
  }
  return dup2(from, to) == to;
}

// Runs in the child after fork: only calls that are safe there.
[[noreturn]] void ExecChild(const LaunchRequest& launch, const Prepared& p, int reportFd) {
  // The signal mask survives exec, so signals blocked in the calling thread would stay blocked in
  // the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across exec; the program expects defaults.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  if (!PlaceHandle(launch.stdinFd, STDIN_FILENO) || !PlaceHandle(launch.stdoutFd, STDOUT_FILENO) ||
      !PlaceHandle(launch.stderrFd, STDERR_FILENO)) {
    ReportAndExit(reportFd, errno);
  }
  // The folder is entered before the identity drops, so it is the caller's rights that decide
  // whether this works.
  if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) ReportAndExit(reportFd, errno);
  if (p.dropIdentity) {
    // A drop refused because root could be regained follows a successful call, which sets no
    // errno; EPERM stands in when it is 0.
    if (!DropIdentity(p.uid, p.gid, p.groups)) ReportAndExit(reportFd, errno ? errno : EPERM);
    execve(p.program.c_str(), const_cast<char* const*>(p.argv.data()),
           const_cast<char* const*>(p.envp.data()));
  } else {
    execve(p.program.c_str(), const_cast<char* const*>(p.argv.data()), environ);
  }
  ReportAndExit(reportFd, errno);
}

// Reads what the child reported: nothing when exec succeeded.
int ReadReport(int reportFd) {
  int err = 0;
  for (;;) {
    const ssize_t n = read(reportFd, &err, sizeof err);
    if (n < 0 && errno == EINTR) continue;
    // A full int is a failure report, and a reported 0 becomes ECHILD so that it cannot pass for
    // success. End of file gives 0.
    return n == static_cast<ssize_t>(sizeof err) ? (err ? err : ECHILD) : 0;
  }
}

pid_t WaitPid(pid_t pid, int* status, int options) {
  for (;;) {
    const pid_t r = waitpid(pid, status, options);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

}  // namespace

bool WillDropTo(const std::optional<ProcessToken>& user) {
  return user && geteuid() == 0 && user->uid != 0;
}

std::vector<std::pair<std::string, std::optional<std::string>>> UserEnvironment(
    const ProcessToken& user) {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  auto text = [](const std::wstring& w) -> std::optional<std::string> {
    // An empty text unsets the variable, so root's own value does not reach the user's program.
    if (w.empty()) return std::nullopt;
    return WideToAnsi(w);
  };
  changes.emplace_back("HOME", text(user.homeFolder));
  changes.emplace_back("USER", text(user.userName));
  changes.emplace_back("LOGNAME", text(user.userName));
  // The caller's session folder and bus belong to root; the user's programs
  // could not use them.
  const std::string runtime = "/run/user/" + std::to_string(user.uid);
  struct stat st {};
  if (stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    changes.emplace_back("XDG_RUNTIME_DIR", runtime);
    changes.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
  } else {
    changes.emplace_back("XDG_RUNTIME_DIR", std::nullopt);
    changes.emplace_back("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  }
  return changes;
}

bool DropIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  // Groups come first, then the group id, then the user id: once setuid has given up root, the
  // process may no longer change its groups.
  if (setgroups(groups.size(), groups.data()) != 0) return false;
  if (setgid(gid) != 0 || setuid(uid) != 0) return false;
  // Never go on when root's rights could be taken back.
  if (uid != 0 && setuid(0) == 0) return false;
  return true;
}

pid_t StartChild(const LaunchRequest& launch, int& error) {
  error = 0;
  const auto prepared = Prepare(launch, error);
  if (!prepared) return -1;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  Fd reportRead(pipeFds[0]);
  Fd reportWrite(pipeFds[1]);
  const pid_t pid = fork();
  if (pid < 0) {
    error = errno;
    return -1;
  }
  if (pid == 0) ExecChild(launch, *prepared, reportWrite.get());
  // The parent must close its own write end before reading; while it is open, the read would never
  // see end of file and would block after a successful exec.
  reportWrite.Reset();
  const int reported = ReadReport(reportRead.get());
  if (reported != 0) {
    int status = 0;
    // A child that failed before or in exec is reaped here, as the caller gets no id to wait for.
    WaitPid(pid, &status, 0);
    error = reported;
    return -1;
  }
  return pid;
}

int StartDetached(const LaunchRequest& launch) {
  int error = 0;
  const auto prepared = Prepare(launch, error);
  if (!prepared) return error;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  Fd reportRead(pipeFds[0]);
  Fd reportWrite(pipeFds[1]);
  const pid_t middle = fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    // The middle process ends at once; its child is adopted by the system,
    // which reaps it, so the caller never waits for the program.
    const pid_t pid = fork();
    if (pid < 0) ReportAndExit(reportWrite.get(), errno);
    if (pid == 0) ExecChild(launch, *prepared, reportWrite.get());
    _exit(0);
  }
  reportWrite.Reset();
  int status = 0;
  // Only the middle process is waited for. The read that follows lasts until the program's exec
  // succeeds or an errno value arrives, including one from the second fork.
  WaitPid(middle, &status, 0);
  return ReadReport(reportRead.get());
}

std::uint32_t ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  // A process killed by signal 9 gives 128 + 9 = 137; a normal exit with code 3 gives 3.
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

ChildWatch::ChildWatch(pid_t pid) : pid_(pid) {
  // A kernel without this call leaves -1 here, and WaitEnded then falls back to waitid.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

ChildWatch::~ChildWatch() {
  // This blocks until the child ends if no exit code has been fetched yet, so destroying a watch
  // on a running program can take as long as the program runs.
  if (pid_ > 0 && !exitCode_) ExitCode();
  if (pidfd_ >= 0) close(pidfd_);
}

bool ChildWatch::WaitEnded(int milliseconds) {
  if (exitCode_) return true;
  if (pidfd_ >= 0) {
    pollfd item{pidfd_, POLLIN, 0};
    for (;;) {
      const int r = poll(&item, 1, milliseconds);
      if (r < 0 && errno == EINTR) continue;
      return r > 0;
    }
  }
  // Kernels without process descriptors: look, sleep, look again.
  siginfo_t info{};
  // WNOWAIT leaves the ended child unreaped, so TryExitCode or ExitCode can still fetch its
  // status. With WNOHANG the call also succeeds while the child runs; si_pid staying 0 tells that
  // case apart.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid != 0) {
    return true;
  }
  // 1500 milliseconds become 1 second and 500,000,000 nanoseconds. An end during the pause is
  // noticed only after it.
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
  info = {};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

std::optional<std::uint32_t> ChildWatch::TryExitCode() {
  if (exitCode_) return exitCode_;
  int status = 0;
  const pid_t r = WaitPid(pid_, &status, WNOHANG);
  // A result of 0 means the child is still running, so exitCode_ stays empty and a later call asks
  // again.
  if (r == pid_) {
    exitCode_ = ExitCodeFromStatus(status);
  } else if (r < 0) {
    exitCode_ = 0;  // already reaped elsewhere: nothing more to learn
  }
  return exitCode_;
}

std::uint32_t ChildWatch::ExitCode() {
  // The status can be reaped only once, so the first result is kept and given to every later call.
  if (exitCode_) return *exitCode_;
  int status = 0;
  exitCode_ = WaitPid(pid_, &status, 0) == pid_ ? ExitCodeFromStatus(status) : 0;
  return *exitCode_;
}

}  // namespace process_detail

}  // namespace orvex::util
