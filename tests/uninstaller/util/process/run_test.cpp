/*
 * Tests a single pass over a pipe's waiting output, running a program with its output captured,
 * and running one just to its end. Collect is the callback for the first two: it records the data
 * and the chunk sizes in a Collected, and can be set to stop a pass or to add bytes in the middle
 * of one. Pattern supplies known text, so lost, repeated or reordered chunks show up in the
 * comparison. The fixture's Run returns the call's own result and leaves the program's exit code
 * in exitCode_.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/uninstaller/util/process/test_support.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/run.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

using namespace process_test;

std::wstring W(const std::string& s) { return AnsiToWide(s); }

struct Collected {
  std::string data;
  std::vector<std::uint32_t> sizes;
  int answerFalseAfter = -1;  // calls answered true before the first false; -1: always true
  int writeFd = -1;           // a pipe end to add bytes to on the first call
};

bool Collect(const char* data, std::uint32_t size, void* user) {
  auto* c = static_cast<Collected*>(user);
  c->data.append(data, size);
  c->sizes.push_back(size);
  // Writing on the first call only keeps the amount fixed at 10 bytes, however many chunks follow.
  if (c->writeFd >= 0 && c->sizes.size() == 1) {
    EXPECT_EQ(write(c->writeFd, "0123456789", 10), 10);
  }
  // With answerFalseAfter at 1, the first call compares 1 <= 1 and answers true, the second
  // compares 2 <= 1 and answers false. The data of the call that answers false has been recorded
  // all the same.
  return c->answerFalseAfter < 0 || static_cast<int>(c->sizes.size()) <= c->answerFalseAfter;
}

// The letters repeat every 26 characters, which does not divide the chunk sizes 10, 30 or 4096, so
// neighbouring chunks differ and a swap is noticed.
std::string Pattern(size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

class Pipe {
 public:
  // O_CLOEXEC keeps both ends out of programs started later, where an inherited write end would
  // hold off the end of the output.
  Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int r() const { return fds_[0]; }
  int w() const { return fds_[1]; }
  void Put(const std::string& s) const {
    // The texts put in are at most 100 bytes and fit the pipe's buffer, so the write does not
    // block although nobody is reading yet.
    ASSERT_EQ(write(fds_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // FIONREAD gives the number of unread bytes without taking any of them out.
  int Waiting() const {
    int n = 0;
    ioctl(fds_[0], FIONREAD, &n);
    return n;
  }

 private:
  int fds_[2];
};

TEST(ReadPipeOutput, OnePassReadsWhatWaitedInChunks) {
  Pipe pipe;
  pipe.Put(Pattern(100));
  Collected got;
  std::uint32_t error = 77;
  EXPECT_TRUE(ReadPipeOutput(pipe.r(), error, 30, Collect, &got));
  EXPECT_EQ(got.sizes, (std::vector<std::uint32_t>{30, 30, 30, 10}));
  EXPECT_EQ(got.data, Pattern(100));
  EXPECT_EQ(error, 77u);  // touched only on failure

  // A chunk larger than what waits gives one piece.
  pipe.Put("xyz");
  Collected small;
  EXPECT_TRUE(ReadPipeOutput(pipe.r(), error, 4096, Collect, &small));
  EXPECT_EQ(small.sizes, std::vector<std::uint32_t>{3});

  // Nothing waiting: no call at all.
  Collected none;
  // The write end is still open, so a plain blocking read would hang here instead of returning.
  EXPECT_TRUE(ReadPipeOutput(pipe.r(), error, 16, Collect, &none));
  EXPECT_TRUE(none.sizes.empty());
}

TEST(ReadPipeOutput, FalseFromTheCallbackEndsOnlyThePass) {
  Pipe pipe;
  pipe.Put(Pattern(100));
  Collected got;
  got.answerFalseAfter = 1;  // true once, then false
  std::uint32_t error = 0;
  EXPECT_TRUE(ReadPipeOutput(pipe.r(), error, 10, Collect, &got));
  EXPECT_EQ(got.sizes.size(), 2u);
  // Two chunks of 10 were handed over, the refused one included, which leaves 80 of the 100. The
  // next pass carries on from there without a gap.
  EXPECT_EQ(pipe.Waiting(), 80);
  got.answerFalseAfter = -1;
  EXPECT_TRUE(ReadPipeOutput(pipe.r(), error, 10, Collect, &got));
  EXPECT_EQ(got.data, Pattern(100));
}

TEST(ReadPipeOutput, APassReadsOnlyWhatWaitedWhenItBegan) {
  Pipe pipe;
  pipe.Put(Pattern(30));
  Collected got;
  got.writeFd = pipe.w();  // adds 10 bytes during the pass
  std::uint32_t error = 0;
  EXPECT_TRUE(ReadPipeOutput(pipe.r(), error, 10, Collect, &got));
  EXPECT_EQ(got.data, Pattern(30));
  // The pass took the 30 bytes present at its start; the 10 written during it are left for the
  // next one.
  EXPECT_EQ(pipe.Waiting(), 10);
}

TEST(ReadPipeOutput, WithoutCallbackTheOutputIsDropped) {
  Pipe pipe;
  pipe.Put(Pattern(50));
  std::uint32_t error = 0;
  EXPECT_TRUE(ReadPipeOutput(pipe.r(), error, 8, nullptr, nullptr));
  // The bytes are read away even though nobody receives them, so a writer is not stopped by a full
  // pipe.
  EXPECT_EQ(pipe.Waiting(), 0);
}

TEST(ReadPipeOutput, FailuresSetTheErrorCode) {
  std::uint32_t error = 0;
  EXPECT_FALSE(ReadPipeOutput(-1, error, 16, nullptr, nullptr));
  EXPECT_EQ(error, static_cast<std::uint32_t>(EBADF));
  Pipe pipe;
  pipe.Put("data");
  // A chunk size of 0 is refused before anything is read, so the 4 bytes are still waiting
  // afterwards.
  EXPECT_FALSE(ReadPipeOutput(pipe.r(), error, 0, nullptr, nullptr));
  EXPECT_EQ(error, static_cast<std::uint32_t>(EINVAL));
  EXPECT_EQ(pipe.Waiting(), 4);
}

class RunAndCaptureTest : public ::testing::Test {
 protected:
  // A null got also passes a null callback, which drops the output. An empty folder means the
  // caller's current one.
  std::uint32_t Run(const std::string& commandLine, std::uint32_t chunk, Collected* got,
                    const std::string& folder = "") {
    return RunAndCapture(W(commandLine), 0, W(folder), chunk, got ? Collect : nullptr, got,
                         exitCode_);
  }
  Sandbox sandbox_;
  // An unlikely starting value, so that a call that fails to set the exit code is noticed.
  std::uint32_t exitCode_ = 12345;
};

TEST_F(RunAndCaptureTest, HandsAllOutputOverInChunksOfAtMostTheSize) {
  Collected got;
  // 200000 bytes are more than a pipe normally holds, so the program can finish only if its output
  // is read while it runs.
  const std::uint32_t result = Run(ProbePath() + " emit 200000 3", 4096, &got);
  EXPECT_EQ(exitCode_, 3u);
  // The result may be 0 or the program's exit code; only exitCode_ is held to an exact value.
  EXPECT_TRUE(result == 0 || result == 3) << result;
  EXPECT_EQ(got.data, Pattern(200000));
  for (const auto size : got.sizes) EXPECT_LE(size, 4096u);
}

TEST_F(RunAndCaptureTest, StandardOutputAndErrorShareThePipeAndInputIsEmpty) {
  Collected got;
  // cat ends at once only because its input is empty. The joined text shows that both streams
  // arrive in the order they were written.
  Run("sh -c 'printf out; printf err >&2; cat; printf end'", 64, &got);
  EXPECT_EQ(got.data, "outerrend");
  EXPECT_EQ(exitCode_, 0u);
}

TEST_F(RunAndCaptureTest, ArgumentsFollowShellQuotingWithoutAShell) {
  Collected got;
  // printf repeats its format for each argument, so the brackets show where one ends and the next
  // begins, the empty one included. $HOME and * come through as written because no shell expands
  // them.
  Run("printf '[%s]' 'two words' \"dq $HOME\" a\\ b '*' ''", 64, &got);
  EXPECT_EQ(got.data, "[two words][dq $HOME][a b][*][]");
}

TEST_F(RunAndCaptureTest, ExitCodesIncludingDeathBySignal) {
  // Death by a signal is reported as 128 plus the signal number, so signal 9 gives 137 and SIGTERM
  // gives 143.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"sh -c 'exit 0'", 0},
      {"sh -c 'exit 7'", 7},
      {"sh -c 'exit 255'", 255},
      {"sh -c 'kill -9 $$'", 128 + 9},
      {"sh -c 'kill -TERM $$'", 128 + 15},
  };
  for (const auto& [line, code] : cases) {
    exitCode_ = 12345;
    const std::uint32_t result = Run(line, 16, nullptr);
    EXPECT_EQ(exitCode_, code) << line;
    EXPECT_TRUE(result == 0 || result == code) << line << " gave " << result;
  }
}

TEST_F(RunAndCaptureTest, RunsInTheGivenFolder) {
  Collected here;
  Run("pwd", 256, &here, sandbox_.Root());
  // The sandbox path may contain symbolic links, while pwd can print the resolved folder.
  EXPECT_EQ(here.data, std::filesystem::canonical(sandbox_.Root()).string() + "\n");
  Collected caller;
  Run("pwd", 256, &caller);
  EXPECT_EQ(caller.data, std::filesystem::current_path().string() + "\n");
}

TEST_F(RunAndCaptureTest, AFailedStartAnswersItsErrorAndRunsNothing) {
  const std::pair<std::string, std::uint32_t> cases[] = {
      {sandbox_.Path("no-such-program"), ENOENT},
      {"no-such-program-on-any-path-xyz", ENOENT},
      {"", EINVAL},
      {"prog 'unterminated", EINVAL},
  };
  for (const auto& [line, error] : cases) {
    Collected got;
    exitCode_ = 12345;
    EXPECT_EQ(Run(line, 16, &got), error) << line;
    // A failed start sets the exit code to 0, so that value alone does not tell it from a program
    // that ended well; the returned error does.
    EXPECT_EQ(exitCode_, 0u);
    EXPECT_TRUE(got.sizes.empty());
  }
  // The file exists but has no execute permission, which the kernel refuses even for root.
  const std::string notExecutable = sandbox_.File("plain.txt", "text", 0644);
  EXPECT_EQ(Run(notExecutable, 16, nullptr), static_cast<std::uint32_t>(EACCES));
  // A missing folder gives the same error as a missing program.
  EXPECT_EQ(Run("pwd", 16, nullptr, sandbox_.Path("missing-folder")),
            static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(Run("pwd", 0, nullptr), static_cast<std::uint32_t>(EINVAL));
}

TEST(RunAndWait, WaitsForTheProgramToEnd) {
  Sandbox sandbox;
  const std::string mark = sandbox.Path("mark");
  // The mark appears only after a pause: returning early would miss it.
  RunAndWait(W("sh -c 'sleep 0.2; echo done > \"$0\"' " + mark));
  EXPECT_EQ(orvex::testing::ReadFileBytes(mark), "done\n");
  // These three cannot start anything; the calls only have to return.
  RunAndWait(L"");
  RunAndWait(W(sandbox.Path("no-such-program")));
  RunAndWait(L"'unterminated");
}

}  // namespace
