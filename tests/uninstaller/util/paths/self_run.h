#pragma once
// Runs a copy of this test program as a child process, under another name or
// with another environment, to check what a fresh process sees (cached texts
// and GLib's user directories are filled once per process). Only the given
// disabled test runs in the child; it reports by writing a file.
#include <string>
#include <vector>

#include "tests/support/child_process.h"

// The child's exit code; `extra_env` holds "NAME=value" entries.
inline int RunSelf(const std::string& program, const std::string& test_name,
                   const std::vector<std::string>& extra_args,
                   const std::vector<std::string>& extra_env) {
  std::vector<std::string> argv = {program, "--gtest_filter=" + test_name,
                                   "--gtest_also_run_disabled_tests"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  orvex::testing::RunOptions options;
  for (const std::string& entry : extra_env) {
    const auto eq = entry.find('=');
    options.env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return orvex::testing::RunProgram(argv, options).exitCode;
}
