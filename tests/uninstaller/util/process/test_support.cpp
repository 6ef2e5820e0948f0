#include "tests/uninstaller/util/process/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace orvex::util;

extern char** environ;

namespace fs = std::filesystem;

namespace process_test {

std::string UniqueName(const std::string& tag) {
  static std::atomic<int> counter{0};
  return "Orvex" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

std::string ProbePath() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "util_process_probe").string();
}

std::string SleepPath() { return fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep"; }
std::string ShPath() { return fs::exists("/usr/bin/sh") ? "/usr/bin/sh" : "/bin/sh"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

namespace {

std::vector<char*> CArgs(std::vector<std::string>& store) {
  std::vector<char*> args;
  for (auto& s : store) args.push_back(s.data());
  args.push_back(nullptr);
  return args;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, bool withInputPipe) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  if (withInputPipe) {
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  }
  std::vector<std::string> store = argv;
  auto args = CArgs(store);
  const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (withInputPipe) {
    close(in[0]);
    close(out[1]);
    inputFd_ = in[1];
    outputFd_ = out[0];
  }
  if (rc != 0) throw std::runtime_error("posix_spawn failed for " + argv[0]);
}

Child::~Child() {
  CloseInput();
  if (outputFd_ >= 0) close(outputFd_);
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

std::string Child::ReadLine() {
  std::string line;
  char c = 0;
  while (outputFd_ >= 0 && read(outputFd_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void Child::CloseInput() {
  if (inputFd_ >= 0) close(inputFd_);
  inputFd_ = -1;
}

int Child::Wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> store = argv;
  auto args = CArgs(store);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    if (!options.env.count(key)) envStore.push_back(entry);
  }
  for (const auto& [key, value] : options.env) {
    if (value) envStore.push_back(key + "=" + *value);
  }
  auto envp = CArgs(envStore);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    if (options.asUser) {
      const gid_t gid = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(*options.asUser) != 0) _exit(98);
    }
    execve(args[0], args.data(), envp.data());
    _exit(97);
  }
  close(out[1]);
  close(err[1]);
  RunResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

bool Alive(pid_t pid) {
  // stdio, not streams: a read of a process that is ending fails, and a
  // stream buffer would throw.
  std::string stat;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    stat.assign(buffer, n);
    std::fclose(f);
  }
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

EnvOverride::EnvOverride(
    std::initializer_list<std::pair<std::string, std::optional<std::string>>> changes) {
  for (const auto& [key, value] : changes) {
    const char* old = std::getenv(key.c_str());
    saved_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(key.c_str(), value->c_str(), 1);
    } else {
      unsetenv(key.c_str());
    }
  }
}

EnvOverride::~EnvOverride() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

}  // namespace process_test
