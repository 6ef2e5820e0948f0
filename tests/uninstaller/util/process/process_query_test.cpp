/*
 * Tests reading the command line of a running process and looking up a process's user and groups
 * by its executable name. Probe copies under unique names keep a lookup by name from hitting an
 * unrelated process. The command line test checks both the exact text and that SplitCommandLine
 * turns it back into the original arguments.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/uninstaller/util/process/test_support.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/process_query.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

using namespace process_test;

std::wstring W(const std::string& s) { return AnsiToWide(s); }

TEST(GetProcessCommandLine, JoinsTheArgumentsSoThatTheySplitBack) {
  Sandbox sandbox;
  // Spaces in the folder and file name make the program path itself need quotes.
  const std::string probe = sandbox.CopyProgram(ProbePath(), "folder with space/Holder Probe");
  const std::vector<std::string> argv{probe, "hold", "two words", "it's", "", "$HOME", "中文"};
  Child holder(argv, /*withPipes=*/true);

  // A program that has just been started may not show its arguments yet: the
  // kernel lets the starter go on before it has laid them out.
  std::wstring line = L"old";
  // The call can succeed while the line is still empty, so both conditions are polled.
  ASSERT_TRUE(
      Eventually([&] { return GetProcessCommandLine(holder.id(), line) && !line.empty(); }));
  EXPECT_EQ(line, W("'" + probe + "' hold 'two words' 'it'\\''s' '' '$HOME' '中文'"));
  std::vector<std::wstring> back;
  ASSERT_TRUE(SplitCommandLine(line, back));
  std::vector<std::wstring> expected;
  for (const auto& a : argv) expected.push_back(W(a));
  EXPECT_EQ(back, expected);
  holder.CloseInput();
  holder.Wait();
}

TEST(GetProcessCommandLine, FailsOnlyForAProcessThatDoesNotExist) {
  std::wstring line = L"old";
  EXPECT_TRUE(GetProcessCommandLine(static_cast<std::uint32_t>(getpid()), line));
  EXPECT_FALSE(line.empty());

  // The child must be collected first, since a zombie would still hold the id.
  Child gone({SleepPath(), "0"});
  gone.Wait();
  line = L"old";
  EXPECT_FALSE(GetProcessCommandLine(gone.id(), line));
  // A failed call leaves the caller's string as it was.
  EXPECT_EQ(line, L"old");
  EXPECT_FALSE(GetProcessCommandLine(0, line));
}

TEST(GetProcessTokenByName, GivesTheFirstMatchingProcessesIdentity) {
  Sandbox sandbox;
  const std::string name = UniqueName("Mine");
  Child holder({sandbox.CopyProgram(ProbePath(), name), "hold"}, true);
  const auto token = GetProcessTokenByName(W(name));
  ASSERT_TRUE(token.has_value());
  // The child inherits the test's effective ids, so those are what the lookup must report.
  EXPECT_EQ(token->uid, geteuid());
  EXPECT_EQ(token->gid, getegid());
  EXPECT_FALSE(GetProcessTokenByName(L"").has_value());
  EXPECT_FALSE(GetProcessTokenByName(W(UniqueName("Nobody"))).has_value());
}

TEST(GetProcessTokenByName, SeesAnotherUsersProcess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user; run as root";
  Sandbox sandbox;
  const std::string name = UniqueName("NobodysProbe");
  const std::string probe = sandbox.CopyProgram(ProbePath(), name);
  // setpriv drops the user, the group and the supplementary groups. Both steps use exec, so the
  // probe ends up in the very process that Child started.
  const std::string script = sandbox.File(
      "hold.sh", "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"\n",
      0755);
  Child holder({script, probe, "hold"}, true);
  // Until the last exec the process still runs as sh or setpriv, and the name finds nothing.
  ASSERT_TRUE(Eventually([&] {
    const auto t = GetProcessTokenByName(W(name));
    return t && t->uid == 65534;
  }));
  const auto token = GetProcessTokenByName(W(name));
  EXPECT_EQ(token->gid, 65534u);
  EXPECT_EQ(token->userName, L"nobody");
  // Only supplementary groups are listed here; the primary group 65534 appears in gid alone.
  EXPECT_TRUE(token->groups.empty());
  holder.CloseInput();
  holder.Wait();
}

}  // namespace
