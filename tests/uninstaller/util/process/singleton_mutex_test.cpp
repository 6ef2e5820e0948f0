#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/uninstaller/util/process/test_support.h"
#include "uninstaller/util/process/singleton_mutex.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

using namespace process_test;

std::wstring W(const std::string& s) { return AnsiToWide(s); }

bool IsRoot() { return geteuid() == 0; }

// Where a root process keeps its locks, whatever its environment says.
constexpr char kRootLocks[] = "/run/orvex";

class SingletonMutex : public ::testing::Test {
 protected:
  ~SingletonMutex() override {
    // Root's locks of this test process go with it.
    std::error_code ec;
    const std::string mine = "-" + std::to_string(getpid()) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(kRootLocks, ec)) {
      if (entry.path().filename().string().find(mine) != std::string::npos) {
        std::filesystem::remove(entry.path(), ec);
      }
    }
  }
  // The folder a lock lands in when the caller's environment names `folder`.
  static std::string LockFolderFor(const std::string& folder) {
    return IsRoot() ? kRootLocks : folder;
  }
  Sandbox sandbox_;
  ScopedEnv env_{{"XDG_RUNTIME_DIR", sandbox_.Root()}};
};

TEST_F(SingletonMutex, OneProcessGetsCreatedThenAlreadyHeld) {
  const std::string name = UniqueName("Single");
  EXPECT_EQ(CreateSingletonMutex(W(name)), 0);
  EXPECT_EQ(CreateSingletonMutex(W(name)), 2);
  EXPECT_EQ(CreateSingletonMutex(W(name)), 2);
  EXPECT_TRUE(std::filesystem::exists(LockFolderFor(sandbox_.Root()) + "/" + name + ".lock"));
  // Another name is another lock.
  EXPECT_EQ(CreateSingletonMutex(W(name + "-other")), 0);
}

TEST_F(SingletonMutex, TheLockIsHeldAcrossProcessesUntilItsOwnerEnds) {
  const std::string name = UniqueName("Shared");
  Child owner({ProbePath(), "mutex", name}, /*withPipes=*/true);
  EXPECT_EQ(owner.ReadLine(), "0 2");
  EXPECT_EQ(CreateSingletonMutex(W(name)), 2);
  {
    Child second({ProbePath(), "mutex", name}, true);
    EXPECT_EQ(second.ReadLine(), "2 2");
  }
  owner.CloseInput();
  EXPECT_EQ(owner.Wait(), 0);
  EXPECT_EQ(CreateSingletonMutex(W(name)), 0);
  EXPECT_EQ(CreateSingletonMutex(W(name)), 2);
  Child late({ProbePath(), "mutex", name}, true);
  EXPECT_EQ(late.ReadLine(), "2 2");
}

TEST_F(SingletonMutex, FallsBackToTheTemporaryFolderAndKeepsNamesFlat) {
  const std::string temp = sandbox_.Folder("temp");
  ScopedEnv noRuntime{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temp}};
  const std::string name = UniqueName("Temp");
  EXPECT_EQ(CreateSingletonMutex(W(name + "/sub")), 0);
  EXPECT_TRUE(std::filesystem::exists(LockFolderFor(temp) + "/" + name + "_sub.lock"));
  EXPECT_FALSE(std::filesystem::exists(LockFolderFor(temp) + "/" + name));
}

TEST_F(SingletonMutex, AnUnusableFolderFailsAndAnEmptyNameNeverConflicts) {
  {
    ScopedEnv missing{{"XDG_RUNTIME_DIR", sandbox_.Path("missing")}};
    // Root does not use the environment's folder at all.
    EXPECT_EQ(CreateSingletonMutex(W(UniqueName("Fail"))), IsRoot() ? 0 : 1);
  }
  EXPECT_EQ(CreateSingletonMutex(L""), 0);
  EXPECT_EQ(CreateSingletonMutex(L""), 0);
}

TEST_F(SingletonMutex, RootLocksOnlyInAFolderNoOtherUserCanWrite) {
  if (!IsRoot()) GTEST_SKIP() << "the rule is root's";
  // What sudo hands on: a runtime and a temporary folder others may write.
  const std::string shared = sandbox_.Folder("shared", 0777);
  ScopedEnv env{{"XDG_RUNTIME_DIR", shared}, {"TMPDIR", shared}};
  const std::string name = UniqueName("Root");
  // Someone else got there first with a lock file of that name.
  std::ofstream(shared + "/" + name + ".lock") << "";
  EXPECT_EQ(CreateSingletonMutex(W(name)), 0);
  EXPECT_EQ(CreateSingletonMutex(W(name)), 2);
  EXPECT_EQ(std::filesystem::directory_iterator(shared)->path().filename(), name + ".lock");
  struct stat folder {};
  ASSERT_EQ(lstat(kRootLocks, &folder), 0);
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_mode & (S_IWGRP | S_IWOTH), 0u);
  EXPECT_TRUE(std::filesystem::exists(std::string(kRootLocks) + "/" + name + ".lock"));
}

}  // namespace
