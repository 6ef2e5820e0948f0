// The runner with real children: what they receive, what comes back and in
// which order, and what they cannot see of the host.
#include "host/framework/process/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/framework/process/child_process.h"

namespace orvex::process {
namespace {

struct RunResult {
  pid_t pid = 0;
  int exitCode = -1;
  std::vector<std::string> events;  // "start" and then each piece
  std::string output;
};

RunResult RunCommand(const std::string& command, std::vector<std::string> input = {},
                     const std::string& workDir = {}) {
  RunResult run;
  RunHandlers handlers;
  handlers.onStart = [&](pid_t pid) {
    run.events.push_back("start " + std::to_string(pid));
    return input;
  };
  handlers.onOutput = [&](std::string_view piece) {
    run.events.emplace_back(piece);
    run.output.append(piece);
  };
  run.pid = ReadChildProcessOutput(command, workDir, handlers, run.exitCode);
  return run;
}

TEST(ProcessRunner, StartsFirstThenWritesInputThenHandsOnTheJoinedOutput) {
  const RunResult run =
      RunCommand(R"(sh -c 'cat; echo "err  out" >&2; exit 3')", {"x=1\n", "y=z\n"});
  ASSERT_GT(run.pid, 0);
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.front(), "start " + std::to_string(run.pid));
  EXPECT_EQ(run.output, "x=1\ny=z\nerr  out\n");
  EXPECT_EQ(run.exitCode, 3);
}

TEST(ProcessRunner, ReportsExitCodesSignalsFoldersAndProgramsThatCannotStart) {
  struct Case {
    const char* command;
    std::string workDir;
    int exitCode;
    std::string output;
    bool started;
  } cases[] = {
      {"true", "", 0, "", true},
      {"sh -c 'kill -9 $$'", "", 128 + SIGKILL, "", true},
      {"pwd", "/usr", 0, "/usr\n", true},
      {"'printf' '%s|' 'a b' c", "", 0, "a b|c|", true},
      {"/no/such/program", "", 0, "", false},
      {"true", "/no/such/folder", 0, "", false},
      {"", "", 0, "", false},
      {"'unclosed", "", 0, "", false},
  };
  for (const Case& c : cases) {
    const RunResult run = RunCommand(c.command, {}, c.workDir);
    EXPECT_EQ(run.pid > 0, c.started) << c.command;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.command;
    EXPECT_EQ(run.output, c.output) << c.command;
    if (!c.started) {
      EXPECT_TRUE(run.events.empty()) << c.command;
    }
  }
}

TEST(ProcessRunner, CutsPiecesAtMost4096BytesLongAtCharacterBorders) {
  // 4095 letters, then "é" across the 4096-byte border, then more: 3 MB in all.
  const RunResult run = RunCommand(
      R"(python3 -c 'import sys; sys.stdout.buffer.write(b"x" * 4095 + "é".encode() + b"y" * 3000000)')");
  ASSERT_EQ(run.exitCode, 0);
  std::string joined;
  for (size_t i = 1; i < run.events.size(); ++i) {
    const std::string& piece = run.events[i];
    EXPECT_LE(piece.size(), 4096u);
    EXPECT_NE(static_cast<unsigned char>(piece.back()), 0xC3) << "piece " << i;
    joined += piece;
  }
  EXPECT_EQ(joined, std::string(4095, 'x') + "é" + std::string(3000000, 'y'));
}

TEST(ProcessRunner, ChildrenInheritNoOtherDescriptors) {
  // A descriptor opened without close-on-exec, as a library might.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  const RunResult run = RunCommand("ls /proc/self/fd");
  close(leaked);
  // ls itself opens the folder it lists, as its fourth descriptor.
  EXPECT_EQ(run.output, "0\n1\n2\n3\n");
}

TEST(ProcessRunner, EndsWithTheChildNotWithWhatItLeftRunning) {
  // The background sleep keeps the output pipe open; the run must still end
  // when the shell does.
  const RunResult run = RunCommand("sh -c 'sleep 300 & echo $!'");
  EXPECT_EQ(run.exitCode, 0);
  const pid_t left = static_cast<pid_t>(std::stol(run.output));
  EXPECT_EQ(kill(left, SIGKILL), 0);
}

TEST(ProcessRunner, InputTheChildNeverReadsDoesNotStallTheRun) {
  // More input than a pipe holds, for a child that ends without reading it:
  // the write breaks and the host carries on.
  const RunResult run = RunCommand("sh -c 'echo done'", {std::string(1 << 20, 'i') + "\n"});
  EXPECT_EQ(run.output, "done\n");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(BlockRunner, HandsOnBlocksOfAtMost1024BytesAndAnswersTheExitCode) {
  std::string output;
  size_t largest = 0;
  const int code = RunReadingBlocks({"sh", "-c", "head -c 5000 /dev/zero | tr '\\0' a; exit 2"},
                                    [&](std::string_view block) {
                                      largest = std::max(largest, block.size());
                                      output.append(block);
                                    });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(output, std::string(5000, 'a'));
  EXPECT_LE(largest, 1024u);
  EXPECT_THROW(RunReadingBlocks({"/no/such/program"}, [](std::string_view) {}), std::system_error);
}

TEST(BlockRunner, EndsWithTheChildNotWithWhatItLeftRunningAndReadsWhatItWrote) {
  // The background sleep keeps the output pipe open; the run ends when the
  // shell does, with everything the shell wrote before (more than a block),
  // and the wait given (as the page's runs give one) is asked each time.
  std::string output;
  int waits = 0;
  const int code = RunReadingBlocks(
      {"sh", "-c", "head -c 3000 /dev/zero | tr '\\0' a; sleep 300 & echo; echo $!"},
      [&](std::string_view block) { output.append(block); },
      [&](std::span<const pollfd> fds) {
        ++waits;
        EXPECT_GE(fds.size(), 1u);
      });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(output.substr(0, 3001), std::string(3000, 'a') + "\n");
  const pid_t left = static_cast<pid_t>(std::stol(output.substr(3001)));
  EXPECT_EQ(kill(left, SIGKILL), 0);
  EXPECT_GE(waits, 1);
}

}  // namespace
}  // namespace orvex::process
