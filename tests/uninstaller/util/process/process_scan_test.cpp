/*
 * Tests finding processes by executable name or id, and ending them by name, by id or as a tree.
 * The fixture starts copies of sleep under unique names, so the expected ids are known and
 * unrelated processes do not disturb the result. Names are compared whole and without regard to
 * case, and list searches follow the order of the list they are given. The kill tests check the
 * survivors as well as the victims: bystanders, a grandchild and the caller itself. Where a second
 * user is needed, a test either skips without root or adapts to the user that runs it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/uninstaller/util/process/test_support.h"
#include "uninstaller/util/process/process_scan.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

using namespace process_test;

std::wstring W(const std::string& s) { return AnsiToWide(s); }

// toupper is defined only for unsigned char values and EOF, so the parameter type keeps bytes
// above 127 from arriving as negative numbers.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Taken from the kernel's link to the running executable and not from argv[0], because the scan
// goes by the executable's file name.
std::wstring OwnName() {
  return W(std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

class ProcessScan : public ::testing::Test {
 protected:
  // A copy of sleep under the name, so that its executable's file name is the name.
  std::unique_ptr<Child> StartSleeper(const std::string& name) {
    const std::string path = sandbox_.CopyProgram(SleepPath(), name);
    // The 1000 seconds only need to outlast the test.
    return std::make_unique<Child>(std::vector<std::string>{path, "1000"});
  }
  Sandbox sandbox_;
};

TEST_F(ProcessScan, FindsAProcessByItsExecutableNameIgnoringCase) {
  const std::string name = UniqueName("Sleeper");
  auto sleeper = StartSleeper(name);

  for (const std::string& asked : {name, Upper(name), Lower(name)}) {
    EXPECT_TRUE(IsProcessRunning(W(asked))) << asked;
    std::uint32_t id = 0;
    EXPECT_TRUE(FindProcessId(W(asked), id));
    EXPECT_EQ(id, sleeper->id());
    EXPECT_EQ(GetProcessIdsByName(W(asked)), std::vector<std::uint32_t>{sleeper->id()});
  }
  EXPECT_TRUE(IsProcessIdRunning(sleeper->id()));

  // Whole names only: no folder part, no prefix, no longer name.
  for (const std::string& miss :
       {sandbox_.Path(name), name.substr(0, name.size() - 1), name + "x", std::string()}) {
    EXPECT_FALSE(IsProcessRunning(W(miss))) << miss;
    // The 7 is a marker: a search that finds nothing must leave the caller's id alone.
    std::uint32_t id = 7;
    EXPECT_FALSE(FindProcessId(W(miss), id));
    EXPECT_EQ(id, 7u);
    EXPECT_TRUE(GetProcessIdsByName(W(miss)).empty());
  }
}

TEST_F(ProcessScan, ListChecksReportTheFirstRunningEntry) {
  const std::string nameA = UniqueName("ListA");
  const std::string nameB = UniqueName("ListB");
  const std::string missing = UniqueName("Missing");
  auto a = StartSleeper(nameA);
  auto b = StartSleeper(nameB);

  testing::internal::CaptureStderr();
  EXPECT_TRUE(IsAnyProcessRunning({W(missing), W(Upper(nameB))}));
  // The message repeats the name as the caller spelled it, here in upper case, and not as the
  // process carries it. The missing entry before it is not mentioned.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "running process：\n" + Upper(nameB) + "\n");

  testing::internal::CaptureStderr();
  EXPECT_FALSE(IsAnyProcessRunning({}));
  EXPECT_FALSE(IsAnyProcessRunning({W(missing)}));
  // Neither the empty list nor a list without a match prints anything.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // List order decides, not snapshot order.
  std::wstring found;
  std::uint32_t id = 0;
  // nameB wins because it stands before nameA in the list, although nameA was started first.
  EXPECT_TRUE(FindRunningProcess({W(missing), W(nameB), W(nameA)}, found, id));
  EXPECT_EQ(found, W(nameB));
  EXPECT_EQ(id, b->id());
  EXPECT_TRUE(FindRunningProcess({W(Lower(nameA)), W(nameB)}, found, id));
  // The caller gets back its own spelling from the list, not the real file name.
  EXPECT_EQ(found, W(Lower(nameA)));
  EXPECT_EQ(id, a->id());
  EXPECT_FALSE(FindRunningProcess({W(missing)}, found, id));
  EXPECT_FALSE(FindRunningProcess({}, found, id));
}

TEST_F(ProcessScan, SeesEveryProcessOfANameAndTheCallerOnlyWhereAsked) {
  const std::string name = UniqueName("Twin");
  auto first = StartSleeper(name);
  const std::string path = sandbox_.Path(name);
  // Runs the file that StartSleeper already copied, so two processes share one executable name.
  Child second({path, "1000"});

  auto ids = GetProcessIdsByName(W(name));
  std::vector<std::uint32_t> expected{first->id(), second.id()};
  // Both lists are sorted because the order of the ids is not part of what is tested.
  std::sort(ids.begin(), ids.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);

  // Other copies of this test program may come and go meanwhile (parallel
  // runs), so only the caller's own place in the lists is checked.
  const auto self = static_cast<std::uint32_t>(getpid());
  const auto withSelf = GetProcessIdsByName(OwnName());
  EXPECT_NE(std::find(withSelf.begin(), withSelf.end(), self), withSelf.end());
  const auto others = GetOtherProcessIdsByName(OwnName());
  EXPECT_EQ(std::find(others.begin(), others.end(), self), others.end());
  // The caller counts as running.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(IsAnyProcessRunning({OwnName()}));
  // The text is not checked; fetching it ends the capture and keeps the message out of the test's
  // own output.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(IsProcessIdRunning(self));
}

TEST_F(ProcessScan, KillByNameEndsEveryMatchingProcessAndNothingElse) {
  const std::string name = UniqueName("Victim");
  const std::string bystanderName = UniqueName("Bystander");
  auto first = StartSleeper(name);
  Child second({sandbox_.Path(name), "1000"});
  auto bystander = StartSleeper(bystanderName);

  // An empty list and a name nobody has both count as success and end nothing. The vector type is
  // spelled out because bare braces could also mean an empty string.
  EXPECT_TRUE(KillProcess(std::vector<std::wstring>{}));
  EXPECT_TRUE(KillProcess(W(UniqueName("Nobody"))));
  EXPECT_TRUE(Alive(first->Pid()) && Alive(second.Pid()));

  // Upper and lower case name the same two processes, so each is matched twice. The second match
  // must not turn the result into a failure.
  ASSERT_TRUE(KillProcess({W(UniqueName("Nobody")), W(Upper(name)), W(Lower(name))}));
  // The killed sleepers are children of this test and stay zombies until they are collected.
  first->Wait();
  second.Wait();
  EXPECT_TRUE(Eventually([&] { return !IsProcessRunning(W(name)); }));
  EXPECT_TRUE(IsProcessIdRunning(bystander->id()));

  ASSERT_TRUE(KillProcess(W(bystanderName)));
  EXPECT_TRUE(WIFSIGNALED(bystander->Wait()));
}

TEST_F(ProcessScan, KillByIdEndsThatProcessOnly) {
  auto target = StartSleeper(UniqueName("ById"));
  auto other = StartSleeper(UniqueName("ByIdOther"));
  ASSERT_TRUE(KillProcessById(target->id()));
  const int status = target->Wait();
  // SIGKILL cannot be caught or ignored, so the end does not depend on the target's cooperation.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(Alive(other->Pid()));
  // Ids nobody has are no failure.
  EXPECT_TRUE(KillProcessById(target->id()));
  EXPECT_TRUE(KillProcessById(0));
}

TEST_F(ProcessScan, KillTreeEndsTheProcessAndItsDirectChildrenOnly) {
  const std::string root = sandbox_.CopyProgram(ShPath(), UniqueName("TreeRoot"));
  const std::string middle = sandbox_.CopyProgram(ShPath(), UniqueName("TreeMiddle"));
  const std::string childName = UniqueName("TreeChild");
  const std::string grandName = UniqueName("TreeGrandchild");
  const std::string child = sandbox_.CopyProgram(SleepPath(), childName);
  const std::string grand = sandbox_.CopyProgram(SleepPath(), grandName);
  // Gives the root shell two direct children, a sleeper and a second shell, and that second shell
  // a sleeper of its own. The waits keep both shells alive; if the middle one ended early, the
  // grandchild would lose its place in the tree. The single quotes protect the paths.
  const std::string script =
      "'" + child + "' 1000 & '" + middle + "' -c \"'" + grand + "' 1000 & wait\" & wait";
  Child tree({root, "-c", script});
  // A running grandchild also proves that the middle shell has started, so looking up all three
  // ids afterwards cannot come too early.
  ASSERT_TRUE(
      Eventually([&] { return IsProcessRunning(W(childName)) && IsProcessRunning(W(grandName)); }));
  std::uint32_t childId = 0, grandId = 0, middleId = 0;
  ASSERT_TRUE(FindProcessId(W(childName), childId));
  ASSERT_TRUE(FindProcessId(W(grandName), grandId));
  ASSERT_TRUE(FindProcessId(std::filesystem::path(middle).filename().wstring(), middleId));

  ASSERT_TRUE(KillProcessTree(tree.id()));
  tree.Wait();
  // These two are not children of the test and cannot be waited for, so their ids are polled until
  // they disappear.
  EXPECT_TRUE(
      Eventually([&] { return !IsProcessIdRunning(childId) && !IsProcessIdRunning(middleId); }));
  EXPECT_FALSE(IsProcessIdRunning(tree.id()));
  // The grandchild was not searched for and keeps running.
  EXPECT_TRUE(IsProcessIdRunning(grandId));
  // The surviving grandchild has to be ended by hand, or it would sleep on after the test.
  EXPECT_TRUE(KillProcessById(grandId));
  EXPECT_TRUE(Eventually([&] { return !IsProcessIdRunning(grandId); }));
}

TEST_F(ProcessScan, TheCallerIsNeverEnded) {
  // A copy of the probe asks to end its own name, its id and its tree.
  const std::string probe = sandbox_.CopyProgram(ProbePath(), UniqueName("SelfKiller"));
  const RunResult result = RunProgram({probe, "kill-self"});
  // A probe that had killed itself would have no normal exit code and could not print its line
  // afterwards.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "alive 1\n");
}

TEST_F(ProcessScan, AProcessThatCannotBeEndedLeavesOneLinePerMatch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a process of another user; run as root";
  const std::string name = UniqueName("Protected");
  auto target = StartSleeper(name);
  const std::string probe = sandbox_.CopyProgram(ProbePath(), UniqueName("Weak"));

  RunOptions asNobody;
  asNobody.asUser = 65534;
  const RunResult result = RunProgram({probe, "kill", name, Lower(name)}, asNobody);
  // The answer is 1 although the target lives on; the trouble shows only on standard error. The
  // name and its lower-case form both match the one process, which makes two lines.
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(result.err, "KillProcess获取进程句柄失败！\nKillProcess获取进程句柄失败！\n");
  EXPECT_TRUE(Alive(target->Pid()));
}

TEST_F(ProcessScan, KillByNameTrustsOnlyTheExecutableNotANameAProcessGivesItself) {
  // A program whose executable its own user may not examine (not dumpable,
  // as a setuid program is) calls itself by the name through argv[0].
  const std::string claimed = UniqueName("Claimed");
  // exec -a sets argv[0] to the claimed name while the executable stays the probe. The option
  // belongs to bash and is not in every sh, so bash is named by its path.
  std::vector<std::string> start = {"/usr/bin/bash", "-c",
                                    "exec -a " + claimed + " " + ProbePath() + " hold-sealed"};
  if (geteuid() == 0) {
    // Root may examine every process: the claim and the kill are an
    // ordinary user's, here nobody's.
    start.insert(start.begin(),
                 {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  Child claimant(start, /*withPipes=*/true);
  // The probe must have sealed itself before the kill is tried, or its executable might still be
  // open to examination.
  ASSERT_EQ(claimant.ReadLine(), "sealed");
  // Ending by that name leaves the process alone.
  RunOptions asUser;
  // The killer runs as the same user as the claimant, so a lack of permission to signal is not
  // what spares the process.
  if (geteuid() == 0) asUser.asUser = 65534;
  const RunResult kill = RunProgram({ProbePath(), "kill", claimed}, asUser);
  EXPECT_EQ(kill.out, "1\n");
  EXPECT_TRUE(Alive(claimant.Pid()));
}

}  // namespace
