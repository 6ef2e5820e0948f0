/*
 * Checks the form and uniqueness of GUID texts, the creation of temporary files and folders, and
 * the copying of the running program. The files go to the real temporary folder and not to a
 * sandbox, so the tests delete them themselves.
 */
#include "uninstaller/util/files/temp_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cwctype>
#include <set>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/paths/module_paths.h"

using namespace orvex::util;

namespace {

TEST(MakeGuidString, ThirtyEightCharactersLowerCaseOnlyInTheThirdGroup) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 200; ++i) {
    const std::wstring guid = MakeGuidString();
    ASSERT_EQ(guid.size(), 38u) << i;
    EXPECT_EQ(guid.front(), L'{');
    EXPECT_EQ(guid.back(), L'}');
    // With the braces at 0 and 37, these dashes leave groups of 8, 4, 4, 4 and 12 digits.
    for (size_t pos : {9u, 14u, 19u, 24u}) EXPECT_EQ(guid[pos], L'-');
    for (size_t k = 1; k < 37; ++k) {
      if (k == 9 || k == 14 || k == 19 || k == 24) continue;
      const wchar_t c = guid[k];
      ASSERT_TRUE(std::iswxdigit(c)) << guid;
      const bool third = k > 14 && k < 19;
      // Only letters can break the case rule; the digits 0 to 9 pass in either branch.
      if (third) {
        EXPECT_FALSE(c >= L'A' && c <= L'F') << guid;
      } else {
        EXPECT_FALSE(c >= L'a' && c <= L'f') << guid;
      }
    }
    EXPECT_EQ(guid[15], L'4');  // a random GUID
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(TempNames, TempFileAndSubfolderAreCreatedInTheTemporaryFolder) {
  const std::wstring temp = GetTempDir();
  const std::wstring a = GetTempFilePath(L"orvex");
  const std::wstring b = GetTempFilePath(L"orvex");
  ASSERT_FALSE(a.empty());
  ASSERT_NE(a, b);
  for (const std::wstring& path : {a, b}) {
    // Only three letters of the prefix are used, so "orvex" gives "orv". The 4 counts the slash as
    // well.
    EXPECT_EQ(path.substr(0, temp.size() + 4), temp + L"/orv");
    EXPECT_EQ(path.substr(path.size() - 4), L".tmp");
    const std::string os_path = WideToUtf8(path);
    EXPECT_TRUE(Exists(os_path));
    EXPECT_EQ(std::filesystem::file_size(os_path), 0u);
    std::filesystem::remove(os_path);
  }
  const std::wstring sub = MakeTempSubdir(L"orvex-test-sub/inner");
  EXPECT_EQ(sub, temp + L"/orvex-test-sub/inner");
  EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(sub)));
  // Removes the outer folder, since the call created both levels.
  std::filesystem::remove_all(WideToUtf8(temp + L"/orvex-test-sub"));
}

TEST(CopySelfToTemp, RunTwiceGivesTheSamePathAndAnExecutableCopy) {
  const std::wstring first = CopySelfToTemp();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, GetTempDir() + L"/" + GetModuleName());
  const std::string copy = WideToUtf8(first);
  // Moves the copy's time far into the past, so that a second write shows. Without this, two quick
  // copies could carry the same time.
  std::filesystem::last_write_time(copy, std::filesystem::file_time_type::min());
  EXPECT_EQ(CopySelfToTemp(), first);
  EXPECT_NE(std::filesystem::last_write_time(copy), std::filesystem::file_time_type::min());
  // /proc/self/exe is the running test program, the source of the copy.
  EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size("/proc/self/exe"));
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  std::filesystem::remove(copy);
}

}  // namespace
