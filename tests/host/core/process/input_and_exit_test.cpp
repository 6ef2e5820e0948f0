/*
 * Checks four helpers that stand apart from each other: JSON turned into input lines and parameter
 * entries, a wait status turned into an exit code, the rule for ids that may be terminated, and a
 * budget that blocks when its places are taken. The tests share no state. The exit code test forks
 * real children, and the budget test needs a second thread that can block.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/core/process/callback_budget.h"
#include "host/core/process/exit_status.h"
#include "host/core/process/input_lines.h"

namespace orvex::process {
namespace {

using Lines = std::vector<std::string>;

TEST(InputLines, WritesEachMemberAsNameEqualsPlainTextInMemberOrder) {
  EXPECT_EQ(BuildInputLines(R"({"x":1,"y":"z"})"), (Lines{"x=1\n", "y=z\n"}));
  // Strings lose their quotes, while a nested object stays JSON text on one line.
  EXPECT_EQ(BuildInputLines(R"({"z":true,"a":null,"m":1.5,"s":"a b","o":{"k":[1]}})"),
            (Lines{"z=true\n", "a=null\n", "m=1.5\n", "s=a b\n",
                   R"(o={"k":[1]})"
                   "\n"}));
  EXPECT_EQ(BuildInputLines("{}"), Lines{});
  EXPECT_EQ(BuildParameterEntries(R"({"mode":"crlf","n":2})"), (Lines{"mode=crlf", "n=2"}));
}

TEST(InputLines, RefusesTextThatIsNoJsonObject) {
  for (const char* text : {"", "[1]", "\"x\"", "{bad", "1"})
    EXPECT_THROW(BuildInputLines(text), std::runtime_error) << text;
}

TEST(ExitCode, IsTheProgramsCodeOr128PlusTheSignal) {
  auto statusOf = [](auto childBody) {
    const pid_t pid = fork();
    // The body must end the child itself with _exit; a child that returned would go on running the
    // remaining tests.
    if (pid == 0) childBody();
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  EXPECT_EQ(ExitCodeFromWaitStatus(statusOf([] { _exit(3); })), 3);
  EXPECT_EQ(ExitCodeFromWaitStatus(statusOf([] { _exit(0); })), 0);
  EXPECT_EQ(ExitCodeFromWaitStatus(statusOf([] {
              // The default action is restored so that SIGTERM really kills the child. The
              // _exit(1) is reached only if it does not, and the check then sees 1 instead of 143.
              signal(SIGTERM, SIG_DFL);
              raise(SIGTERM);
              _exit(1);
            })),
            128 + SIGTERM);
}

TEST(TerminateRule, LeavesZeroToFourAloneAndRefusesWhatIsNoSingleProcess) {
  // The limits are tested from both sides: 4 gives no value and 5 is killed. Negative ids are
  // refused; kill() would take them as process groups or as every process.
  struct Case {
    int32_t id;
    TerminateAction action;
  } cases[] = {
      {0, TerminateAction::NoValue},        {1, TerminateAction::NoValue},
      {4, TerminateAction::NoValue},        {5, TerminateAction::Kill},
      {123456, TerminateAction::Kill},      {INT32_MAX, TerminateAction::Kill},
      {-1, TerminateAction::Refuse},        {-2, TerminateAction::Refuse},
      {INT32_MIN, TerminateAction::Refuse},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyTerminateId(c.id), c.action) << c.id;
}

TEST(CallbackBudget, HoldsTheTakerBackUntilAPlaceIsGivenBack) {
  CallbackBudget budget(2);
  budget.Acquire();
  budget.Acquire();
  std::atomic<bool> third{false};
  std::thread taker([&] {
    budget.Acquire();
    third = true;
  });
  // The taker is blocked; it can only get on after a release.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(third);
  budget.Release();
  taker.join();
  EXPECT_TRUE(third);
  // Two places were taken, one given back and one taken again.
  EXPECT_EQ(budget.InUse(), 2u);
}

}  // namespace
}  // namespace orvex::process
