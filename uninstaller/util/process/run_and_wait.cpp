/*
 * Starts a program from a command line and blocks until it ends, dropping its exit code. An empty
 * or unusable line, a failed start and an exception all end in the same quiet return.
 */
#include "uninstaller/util/process/child_launch.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/run.h"

namespace orvex::util {

void RunAndWait(const std::wstring& commandLine) {
  try {
    if (commandLine.empty()) return;
    auto argv = process_detail::SplitCommandLineNative(commandLine);
    if (!argv) return;
    process_detail::LaunchRequest launch;
    launch.argv = std::move(*argv);
    int error = 0;
    const pid_t pid = process_detail::StartChild(launch, error);
    if (pid <= 0) return;
    process_detail::ChildWatch(pid).ExitCode();
  } catch (...) {
  }
}

}  // namespace orvex::util
