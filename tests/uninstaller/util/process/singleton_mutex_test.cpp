#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"
#include "uninstaller/util/process/singleton_mutex.h"
#include "uninstaller/util/text/convert.h"

namespace {

using namespace process_test;

std::wstring W(const std::string& s) { return AnsiToWide(s); }

class SingletonMutex : public ::testing::Test {
 protected:
  Sandbox sandbox_;
  EnvOverride env_{{"XDG_RUNTIME_DIR", sandbox_.path()}};
};

TEST_F(SingletonMutex, OneProcessGetsCreatedThenAlreadyHeld) {
  const std::string name = UniqueName("Single");
  EXPECT_EQ(CreateSingletonMutex(W(name)), 0);
  EXPECT_EQ(CreateSingletonMutex(W(name)), 2);
  EXPECT_EQ(CreateSingletonMutex(W(name)), 2);
  EXPECT_TRUE(std::filesystem::exists(sandbox_ / (name + ".lock")));
  // Another name is another lock.
  EXPECT_EQ(CreateSingletonMutex(W(name + "-other")), 0);
}

TEST_F(SingletonMutex, TheLockIsHeldAcrossProcessesUntilItsOwnerEnds) {
  const std::string name = UniqueName("Shared");
  Child owner({ProbePath(), "mutex", name}, /*withInputPipe=*/true);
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
  const std::string temp = sandbox_.MakeFolder("temp");
  EnvOverride noRuntime{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temp}};
  const std::string name = UniqueName("Temp");
  EXPECT_EQ(CreateSingletonMutex(W(name + "/sub")), 0);
  EXPECT_TRUE(std::filesystem::exists(temp + "/" + name + "_sub.lock"));
  EXPECT_FALSE(std::filesystem::exists(temp + "/" + name));
}

TEST_F(SingletonMutex, AnUnusableFolderFailsAndAnEmptyNameNeverConflicts) {
  {
    EnvOverride missing{{"XDG_RUNTIME_DIR", sandbox_ / "missing"}};
    EXPECT_EQ(CreateSingletonMutex(W(UniqueName("Fail"))), 1);
  }
  EXPECT_EQ(CreateSingletonMutex(L""), 0);
  EXPECT_EQ(CreateSingletonMutex(L""), 0);
}

}  // namespace
