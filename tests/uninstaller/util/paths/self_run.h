#pragma once
// Runs a copy of this test program as a child process, under another name or
// with another environment, to check what a fresh process sees (cached texts
// and GLib's user directories are filled once per process). Only the given
// disabled test runs in the child; it reports by writing a file.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// Exit status of the child, or -1 when it could not be started.
inline int RunSelf(const std::string& program, const std::string& test_name,
                   const std::vector<std::string>& extra_args,
                   const std::vector<std::string>& extra_env) {
  std::vector<std::string> args = {program, "--gtest_filter=" + test_name,
                                   "--gtest_also_run_disabled_tests"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
