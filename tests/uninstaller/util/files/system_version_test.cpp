/*
 * Checks how a kernel release text becomes version numbers and when a process counts as narrower
 * than its kernel. Two tests use fixed inputs, and the one in between compares the answers with
 * uname, so it is not tied to one kernel version.
 */
#include "uninstaller/util/files/system_version.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

using namespace orvex::util;

namespace {

TEST(SystemVersion, KernelReleaseTexts) {
  // A part that is missing or does not start with a digit gives 0 and ends the parsing: "6.x.1"
  // gives 6, 0, 0. The build number keeps its low 16 bits, so 70000 becomes 4464.
  const struct {
    const char* release;
    bool ok;
    uint32_t major, minor, build;
  } cases[] = {
      {"6.1.0-18-amd64", true, 6, 1, 0},
      {"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
      {"6.8", true, 6, 8, 0},
      {"10", true, 10, 0, 0},
      {"4.19.70000", true, 4, 19, 70000 & 0xFFFF},
      {"6.9.0rc1", true, 6, 9, 0},
      {"6.x.1", true, 6, 0, 0},
      {"abc", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting from 99 shows that an expected 0 was really written.
    uint32_t major = 99, minor = 99, build = 99;
    EXPECT_EQ(ParseKernelRelease(c.release, major, minor, build), c.ok) << c.release;
    if (!c.ok) continue;
    EXPECT_EQ(major, c.major) << c.release;
    EXPECT_EQ(minor, c.minor) << c.release;
    EXPECT_EQ(build, c.build) << c.release;
  }
}

TEST(SystemVersion, ThisKernelAndThisProcess) {
  uint32_t major = 0, minor = 0, build = 0;
  ASSERT_TRUE(GetNtVersionNumbers(major, minor, build));
  utsname info;
  ASSERT_EQ(uname(&info), 0);
  // Compares only the start of the release: 6 and 1 make "6.1", so three characters are taken.
  EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor),
            std::string(info.release)
                .substr(0, std::to_string(major).size() + 1 + std::to_string(minor).size()));
  EXPECT_EQ(IsWindows10(), major == 10);
  EXPECT_EQ(IsWindows10(), major == 10);  // the kept answer
  EXPECT_EQ(IsWow64(), IsNarrowProcessOnWideKernel(info.machine, sizeof(void*) * 8));
  EXPECT_EQ(IsWow64(), sizeof(void*) == 4 && std::string(info.machine) == "x86_64");
}

TEST(SystemVersion, NarrowProcessOnWideKernel) {
  EXPECT_TRUE(IsNarrowProcessOnWideKernel("x86_64", 32));
  EXPECT_TRUE(IsNarrowProcessOnWideKernel("aarch64", 32));
  EXPECT_FALSE(IsNarrowProcessOnWideKernel("x86_64", 64));
  EXPECT_FALSE(IsNarrowProcessOnWideKernel("i686", 32));
  EXPECT_FALSE(IsNarrowProcessOnWideKernel("armv7l", 32));
}

}  // namespace
