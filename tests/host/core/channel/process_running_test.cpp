/*
 * Checks how a running program is recognised by its file, first on plain strings and then on a
 * real child process. The child is a copy of sleep that is looked up before it starts, while it
 * runs, and after it has ended but before it is reaped.
 */
#include "host/core/channel/process_running.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orvex {
namespace {

// Whole file names are compared, so neither a longer name nor a shorter one matches, and an empty
// executable matches nothing.
TEST(ProcessRunning, MatchesThePathElseTheFileNameIgnoringCase) {
  struct Case {
    const char* executable;
    const char* path;
    bool matches;
  } cases[] = {
      {"/opt/app/InputHelper", "/opt/app/InputHelper", true},
      {"/opt/app/inputhelper", "/opt/App/InputHelper", true},
      {"/somewhere/else/INPUTHELPER", "/opt/app/InputHelper", true},  // another folder
      {"InputHelper", "/opt/app/InputHelper", true},                  // from cmdline or comm
      {"/opt/app/InputHelper2", "/opt/app/InputHelper", false},
      {"/opt/app/Input", "/opt/app/InputHelper", false},
      {"", "/opt/app/InputHelper", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExecutableMatches(c.executable, c.path), c.matches)
        << c.executable << " vs " << c.path;
}

TEST(ProcessRunning, FindsARunningProgramAndLeavesOutZombies) {
  // A copy of /bin/sleep under a name of our own, run from a temporary folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvex-running-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto program = folder / "OrvexSleepProbe";
  std::filesystem::copy_file("/bin/sleep", program,
                             std::filesystem::copy_options::overwrite_existing);
  // Another folder and other letter case, so a hit can come only from the file name rule.
  const std::string lookFor = "/elsewhere/orvexsleepprobe";
  EXPECT_FALSE(IsProcessFileRunning(lookFor));

  // If exec fails, the child leaves through _exit, so it does not run on into the rest of the
  // tests.
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(program.c_str(), "OrvexSleepProbe", "0.3", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  bool seen = false;
  // Polls for up to about a second, since the child needs a moment to reach exec; it then runs for
  // 0.3 seconds.
  for (int i = 0; i < 100 && !seen; ++i) {
    seen = IsProcessFileRunning(lookFor);
    if (!seen) ::usleep(10000);
  }
  EXPECT_TRUE(seen);
  // Ended but not yet reaped: a zombie, not running.
  for (int i = 0; i < 200 && IsProcessFileRunning(lookFor); ++i) ::usleep(10000);
  EXPECT_FALSE(IsProcessFileRunning(lookFor));
  // Reaping comes last on purpose: an earlier waitpid would remove the zombie that the check above
  // needs.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvex
