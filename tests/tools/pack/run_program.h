/*
 * Starts a program, waits for it to end and returns its exit code with all it wrote. Standard
 * output is drained from a pipe until the child closes it, and only then is the child reaped and
 * its standard error read from the file. A program that cannot be started leads to an exception,
 * thrown after the descriptors are closed.
 */
#pragma once
// Runs a real program and collects its exit code and output.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orvex::test {

struct RunResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Standard error goes through a temporary file so neither stream can block the other.
inline RunResult RunProgram(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  FILE* errFile = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(errFile), 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  RunResult result;
  if (spawned == 0) {
    result.Out = ReadAll(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal yields 128 plus its number, so SIGKILL (9) gives 137.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child wrote through a shared file offset, which now stands at the end.
    std::rewind(errFile);
    result.Err = ReadAll(fileno(errFile));
  }
  ::close(out[0]);
  std::fclose(errFile);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  return result;
}

}  // namespace orvex::test
