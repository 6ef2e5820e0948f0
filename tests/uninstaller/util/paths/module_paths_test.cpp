/*
 * Checks what the running executable reports about its own path, name, title, temp folder and
 * command line. The first test compares these with /proc/self/exe. A name with two dots and chosen
 * arguments need a fresh process, so the last test copies this binary into a sandbox, starts it
 * with a filter that selects the disabled Report test, and compares the file that the child writes
 * at ORVEX_REPORT.
 */
#include "uninstaller/util/paths/module_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/uninstaller/util/paths/self_run.h"
#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

TEST(ModulePaths, DescribeTheRunningProgram) {
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  EXPECT_EQ(GetModulePath(), Utf8ToWide(self));
  EXPECT_EQ(GetModuleName(), L"util_paths_tests");
  EXPECT_EQ(GetModuleTitle(), L"util_paths_tests");
  EXPECT_EQ(GetModuleDir() + L"/" + GetModuleName(), GetModulePath());
  EXPECT_EQ(GetModulePath(), GetModulePath());  // the cached copy
}

TEST(ModulePaths, TempDirHasNoTrailingSlash) {
  const std::wstring temp = GetTempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp[0], L'/');
  if (temp != L"/") {
    EXPECT_NE(temp.back(), L'/');
  }
  const char* tmpdir = std::getenv("TMPDIR");
  // Without an absolute TMPDIR the answer must be exactly /tmp; with one, just the shape checked
  // above is asserted.
  if (!tmpdir || *tmpdir != '/') {
    EXPECT_EQ(temp, L"/tmp");
  }
}

// Runs only in a child started by the test below: reports what it sees.
TEST(DISABLED_ModulePathsChild, Report) {
  std::ofstream out(std::getenv("ORVEX_REPORT"), std::ios::binary);
  // Indexes count the program as 0: 1 is the filter, 2 the run-disabled flag, 3 is "arg one" and 4
  // the empty text. 5 is past the end and -1 before the start; both must read as empty.
  out << WideToUtf8(GetModuleName()) << "\n"
      << WideToUtf8(GetModuleTitle()) << "\n"
      << WideToUtf8(GetFirstCommandArg()) << "\n"
      << WideToUtf8(GetCommandArg(3)) << "\n"
      << "[" << WideToUtf8(GetCommandArg(4)) << "]\n"
      << "[" << WideToUtf8(GetCommandArg(5)) << "]\n"
      << "[" << WideToUtf8(GetCommandArg(-1)) << "]\n";
}

TEST(ModulePaths, TitleKeepsTheFirstOfTwoDotsAndArgumentsAreSplitAsGiven) {
  Sandbox sandbox;
  const std::string program = sandbox.Path("orvex.setup.bin");
  std::filesystem::copy_file("/proc/self/exe", program);
  std::filesystem::permissions(program, std::filesystem::perms(0755));
  const std::string report = sandbox.Path("report.txt");
  ASSERT_EQ(RunSelf(program, "DISABLED_ModulePathsChild.Report", {"arg one", ""},
                    {"ORVEX_REPORT=" + report}),
            0);
  EXPECT_EQ(orvex::testing::ReadFileBytes(report),
            "orvex.setup.bin\n"
            "orvex.setup\n"
            "--gtest_filter=DISABLED_ModulePathsChild.Report\n"
            "arg one\n"
            "[]\n"
            "[]\n"
            "[]\n");
}

}  // namespace
