/*
 * Starts programs with fork and execve and talks to them through pipes. Start does the launching
 * for both users of it: RunProgram, which feeds input and collects output in one poll loop until
 * the pipes close, and ChildProcess, which keeps the pipe ends open for a conversation.
 * Descriptors opened here are close-on-exec, so a child keeps just the streams Connect puts in
 * place. Once a child is reaped its exit code is stored, because its pid may then belong to
 * another process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvex::testing {
namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  // Release leaves -1 behind, so the moved-from object's destructor does not close the descriptor
  // a second time.
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {Fd(fds[0]), Fd(fds[1])};
}

// The pointers lead into the strings of `items`, which must stay alive and unchanged while they
// are in use. The closing null is how execve finds the end.
std::vector<char*> CStrings(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& item : items) out.push_back(item.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> EnvironmentWith(const StartOptions& options) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Drops inherited entries that the options set or remove, so a name does not appear twice: A=1
    // with A set to 2 leaves just A=2, and with nullopt no A.
    if (options.env.count(entry.substr(0, entry.find('='))) == 0) out.push_back(entry);
  }
  for (const auto& [name, value] : options.env)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

// Looked up before the fork, in the child's PATH, so the child itself only
// makes async-signal-safe calls.
std::string ProgramPath(const std::string& name, const StartOptions& options) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/bin:/bin";
  const auto set = options.env.find("PATH");
  if (set != options.env.end()) {
    path = set->second.value_or("");
  } else if (const char* own = getenv("PATH")) {
    path = own;
  }
  // An empty field means the current folder, as in a shell: "/bin::/opt" tries /bin, "." and /opt.
  // The <= lets an empty PATH or a trailing colon still yield its one empty field.
  for (size_t from = 0; from <= path.size();) {
    size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string folder = to > from ? path.substr(from, to - from) : ".";
    const std::string candidate = folder + "/" + name;
    // Folders pass the X_OK test too when they can be searched, so they are ruled out separately.
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
      return candidate;
    from = to + 1;
  }
  return name;
}

// -1 for a standard stream means the child shares the test process's.
struct Streams {
  int in = -1, out = -1, err = -1;
};

void Connect(int from, int to) {
  if (from < 0) return;
  // dup2 onto the same number does nothing and would leave close-on-exec set; a real copy starts
  // with the flag cleared.
  if (from == to) {
    fcntl(to, F_SETFD, 0);  // keep it open across the exec
  } else {
    dup2(from, to);
  }
}

// The child's pid, or -1 when the program could not be started.
pid_t Start(const std::vector<std::string>& argvIn, const StartOptions& options,
            const Streams& streams) {
  if (argvIn.empty()) throw std::invalid_argument("no program to start");
  std::vector<std::string> argv = argvIn;
  std::vector<std::string> env = EnvironmentWith(options);
  const std::string program = ProgramPath(argv[0], options);
  const std::string folder = options.workingFolder.string();
  auto args = CStrings(argv);
  auto envp = CStrings(env);
  // The child reports a failed start through this pipe; an exec closes it.
  Pipe failure = MakePipe();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    Connect(streams.in, STDIN_FILENO);
    Connect(streams.out, STDOUT_FILENO);
    Connect(streams.err, STDERR_FILENO);
    bool ready = folder.empty() || chdir(folder.c_str()) == 0;
    // The order matters: setuid comes last because it gives up the root rights that setgroups and
    // setgid need.
    if (ready && options.asUser)
      ready = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(*options.asUser) == 0;
    if (ready) execve(program.c_str(), args.data(), envp.data());
    // Reached when a step above failed, since a successful execve does not return.
    const int error = errno;
    if (write(failure.write.Get(), &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  // While the parent holds its own write end, the read below would not see end of file after a
  // successful exec.
  failure.write.Close();
  int error = 0;
  ssize_t n;
  while ((n = read(failure.read.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  // Bytes in the pipe mean the start failed; the child is reaped here because the caller gets no
  // pid to wait for. End of file means the exec went through.
  if (n > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCodeOf(status);
}

// A write to a pipe whose reader is gone fails with EPIPE instead of ending
// the test process: SIGPIPE is blocked in this thread meanwhile, and the one
// the write raised is taken before it is unblocked.
ssize_t WriteQuietly(int fd, const char* data, size_t size) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  const ssize_t n = write(fd, data, size);
  if (n < 0 && errno == EPIPE) {
    // A zero timeout takes a pending signal and returns at once if there is none.
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
    // sigtimedwait may have changed errno, and callers look at it.
    errno = EPIPE;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  Pipe in;
  Fd devNull;
  Streams streams{-1, out.write.Get(), options.mergeStderr ? out.write.Get() : err.write.Get()};
  if (options.input) {
    in = MakePipe();
    streams.in = in.read.Get();
  } else {
    devNull = Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    streams.in = devNull.Get();
  }
  RunResult result;
  const pid_t pid = Start(argv, options, streams);
  // The parent's copies of the child's ends have to go, or the outputs would not reach end of file
  // and a write to a finished child would not fail with EPIPE.
  out.write.Close();
  err.write.Close();
  in.read.Close();
  if (pid < 0) return result;
  if (options.mergeStderr) err.read.Close();
  if (options.input && options.input->empty()) in.write.Close();
  // POLLOUT promises some room, not enough for the whole rest of the input. A blocking write could
  // stall here while the child waits for its output to be read.
  if (in.write.Get() >= 0) fcntl(in.write.Get(), F_SETFL, O_NONBLOCK);

  // Input and both outputs at once, so that no pipe fills up and blocks the
  // child while another one is being waited on.
  size_t written = 0;
  // Runs until the pipes are closed, not until the child exits, so a background process that
  // inherited an output keeps it going. Closed ends are -1, which poll skips.
  while (out.read.Get() >= 0 || err.read.Get() >= 0 || in.write.Get() >= 0) {
    pollfd fds[3] = {
        {out.read.Get(), POLLIN, 0}, {err.read.Get(), POLLIN, 0}, {in.write.Get(), POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    Fd* readers[2] = {&out.read, &err.read};
    std::string* texts[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive without POLLIN; it still has to be read, so that the 0 closes the
      // pipe and the loop can end.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        readers[i]->Close();
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n =
          WriteQuietly(fds[2].fd, options.input->data() + written, options.input->size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A full pipe or an interruption is retried on the next round; another error, such as EPIPE,
      // ends the input early without failing the run.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == options.input->size())
        in.write.Close();
    }
  }
  result.exitCode = Reap(pid);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : endSignal_(options.endSignal) {
  Pipe in, out;
  Fd err;
  Streams streams;
  if (options.inputPipe) {
    in = MakePipe();
    streams.in = in.read.Get();
  }
  if (options.outputPipe) {
    out = MakePipe();
    streams.out = out.write.Get();
  }
  if (!options.stderrFile.empty()) {
    err = Fd(open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (err.Get() < 0) throw std::runtime_error("cannot open " + options.stderrFile.string());
    streams.err = err.Get();
  }
  pid_ = Start(argv, options, streams);
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
  // Ownership passes to the object after the start has succeeded; if the constructor throws before
  // this, the local Fds close the pipes.
  input_ = in.write.Release();
  output_ = out.read.Release();
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (output_ >= 0) close(output_);
  // A child already reaped is not signalled, as its pid may have been reused.
  if (!exit_) {
    kill(pid_, endSignal_);
    Wait();
  }
}

bool ChildProcess::Write(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = WriteQuietly(input_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (true) {
    // Buffered text is searched before the clock is checked, so a line that has already been read
    // is returned even with zero patience. One read may bring several lines; the rest waits in
    // buffered_.
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (output_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd p{output_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffered_.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!exit_) {
    int status = 0;
    // Asked at least once before the deadline counts, which is what lets Running pass a patience
    // of 0.
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      exit_ = ExitCodeOf(status);
    } else if (ended < 0 && errno != EINTR) {
      exit_ = -1;  // not ours to wait for any more
    } else if (std::chrono::steady_clock::now() >= end) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return exit_;
}

int ChildProcess::Wait() {
  if (!exit_) exit_ = Reap(pid_);
  return *exit_;
}

}  // namespace orvex::testing
