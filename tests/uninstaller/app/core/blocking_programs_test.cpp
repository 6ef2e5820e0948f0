// The blocking programs of an installation, found on a real tree and among
// real processes. The processes carry names of this test alone: a check for
// the product's own names would end programs of other sessions on the machine.
#include "uninstaller/app/core/blocking_programs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/uninstaller/util/sandbox.h"

namespace orvex::uninstaller {
namespace {

using Names = std::vector<std::wstring>;

TEST(BlockingPrograms, AreTheExecutablesOfTheTreePlusTheHostLessTheUninstaller) {
  Sandbox sandbox;
  const std::string root = sandbox.Folder("install");
  sandbox.File("install/Orvex", "elf", 0755);
  sandbox.File("install/Orvex-Uninstaller", "elf", 0755);
  sandbox.File("install/readme.txt", "text", 0644);
  sandbox.File("install/tools/InputHelper", "elf", 0700);
  sandbox.File("install/tools/orvex-uninstaller", "elf", 0755);  // another case: kept
  sandbox.Folder("install/lib");

  const ProtectedFolders protect = GatherProtectedFolders({});
  Names names = GetBlockingProcessNames(WidePath(sandbox, "install"), protect);
  std::sort(names.begin(), names.end() - 1);
  EXPECT_EQ(names, (Names{L"InputHelper", L"Orvex", L"orvex-uninstaller", L"Orvex"}));

  EXPECT_EQ(GetBlockingProcessNames(L"", protect), Names{L"Orvex"});
  EXPECT_EQ(GetBlockingProcessNames(WidePath(sandbox, "missing"), protect), Names{L"Orvex"});
  // A folder that is no installation is not searched: the root would take
  // the whole file system, /proc included.
  EXPECT_EQ(GetBlockingProcessNames(L"/", protect), Names{L"Orvex"});
  sandbox.File("not-installed/tool", "elf", 0755);
  EXPECT_EQ(GetBlockingProcessNames(WidePath(sandbox, "not-installed"), protect), Names{L"Orvex"});
}

// A copy of sleep under the name, so that its executable's file name is it.
class Sleeper {
 public:
  Sleeper(const Sandbox& sandbox, const std::string& name) {
    const std::string path = sandbox.CopyProgram("/bin/sleep", name);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(path.c_str(), path.c_str(), "60", nullptr);
      ::_exit(127);
    }
  }
  ~Sleeper() {
    if (!Ended()) ::kill(pid_, SIGKILL);
    Ended(true);
  }
  // True once the process has ended (reaped here).
  bool Ended(bool wait = false) {
    if (reaped_) return true;
    int status = 0;
    reaped_ = ::waitpid(pid_, &status, wait ? 0 : WNOHANG) == pid_;
    return reaped_;
  }
  bool EndsSoon() {
    for (int i = 0; i < 500 && !Ended(); ++i) ::usleep(10000);
    return Ended();
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

void WaitUntilExecuted(const std::string& name) {
  for (int i = 0; i < 500; ++i) {
    if (std::system(("pgrep -x '" + name.substr(0, 15) + "' >/dev/null").c_str()) == 0) return;
    ::usleep(10000);
  }
}

TEST(BlockingProgramCheck, AsksAndLeavesTheProgramsRunningWhenTheUserQuits) {
  Sandbox sandbox;
  const std::string name = "blk-quit-" + std::to_string(::getpid());
  Sleeper sleeper(sandbox, name);
  WaitUntilExecuted(name);
  int asked = 0;
  for (int answer : {1, 0}) {
    EXPECT_FALSE(RunBlockingProgramCheck({L"nothing-like-it", orvex::util::Utf8ToWide(name)}, [&] {
      ++asked;
      return answer;
    }));
  }
  EXPECT_EQ(asked, 2);
  ::usleep(300000);
  EXPECT_FALSE(sleeper.Ended());
}

TEST(BlockingProgramCheck, EndsEveryMatchOnContinueAndPassesWithoutAskingAgain) {
  Sandbox sandbox;
  const std::string a = "blk-a-" + std::to_string(::getpid());
  const std::string b = "BLK-B-" + std::to_string(::getpid());
  Sleeper first(sandbox, a);
  Sleeper second(sandbox, b);
  Sleeper third(sandbox, "copy/" + a);
  WaitUntilExecuted(a);
  WaitUntilExecuted(b);
  int asked = 0;
  // Names compare without regard to case.
  EXPECT_TRUE(RunBlockingProgramCheck(
      {orvex::util::Utf8ToWide(a), L"blk-b-" + std::to_wstring(::getpid())}, [&] {
        ++asked;
        return 2;
      }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(first.EndsSoon());
  EXPECT_TRUE(second.EndsSoon());
  EXPECT_TRUE(third.EndsSoon());
}

// Runs in a copy of this program under a name of its own (other cases of the
// program may run beside it): the copy checks for its own name.
TEST(BlockingProgramCheck, NeverCountsOrEndsItsOwnProcess) {
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  if (::getenv("ORVEX_OWN_NAME_CHECK")) {
    const std::string path(self);
    int asked = 0;
    const bool passed =
        RunBlockingProgramCheck({orvex::util::Utf8ToWide(path.substr(path.rfind('/') + 1))}, [&] {
          ++asked;
          return 2;
        });
    ::_exit(passed && asked == 0 ? 0 : 1);
  }
  Sandbox sandbox;
  const std::string copy = sandbox.CopyProgram(self, "own-name-" + std::to_string(::getpid()));
  const std::string command = "ORVEX_OWN_NAME_CHECK=1 '" + copy +
                              "' --gtest_filter=BlockingProgramCheck.NeverCountsOrEndsItsOwnProcess"
                              " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace orvex::uninstaller
