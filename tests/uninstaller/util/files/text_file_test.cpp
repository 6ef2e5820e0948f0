/*
 * Checks that text files are written and read as UTF-8 and that failures come back as false. The
 * tests compare raw bytes through separate helpers, so a mistake shared by writer and reader
 * cannot cancel itself out. The writer creates missing folders, but only for paths that pass its
 * folder check.
 */
#include "uninstaller/util/files/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/uninstaller/util/sandbox.h"

using namespace orvex::util;

namespace {

TEST(TextFileUtf8, WritesUtf8WithoutMarkAndReadsItBack) {
  Sandbox box;
  // The line break must stay as the two characters \r\n, and the last character takes four bytes
  // in UTF-8.
  const std::wstring text = L"line \u4e2d\u6587\r\nsecond \U0001F600";
  ASSERT_TRUE(WriteTextFileUtf8(WidePath(box, "deep/er/file.txt"), text));
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("deep/er/file.txt")),
            "line \xE4\xB8\xAD\xE6\x96\x87\r\nsecond \xF0\x9F\x98\x80");
  std::wstring back = L"stale";
  ASSERT_TRUE(ReadTextFileUtf8(WidePath(box, "deep/er/file.txt"), back));
  EXPECT_EQ(back, text);
  // Writing again truncates.
  ASSERT_TRUE(WriteTextFileUtf8(WidePath(box, "deep/er/file.txt"), L"x"));
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("deep/er/file.txt")), "x");
}

TEST(TextFileUtf8, ByteOrderMarkStaysAndNulEndsTheText) {
  Sandbox box;
  // These three bytes are U+FEFF in UTF-8, and the reader hands them on as an ordinary first
  // character.
  orvex::testing::WriteFileBytes(box.Path("bom.txt"), "\xEF\xBB\xBFhi");
  std::wstring text;
  ASSERT_TRUE(ReadTextFileUtf8(WidePath(box, "bom.txt"), text));
  EXPECT_EQ(text, L"\uFEFFhi");
  // The length is needed because a plain literal would end at the zero byte and lose "cd".
  orvex::testing::WriteFileBytes(box.Path("nul.txt"), std::string("ab\0cd", 5));
  ASSERT_TRUE(ReadTextFileUtf8(WidePath(box, "nul.txt"), text));
  EXPECT_EQ(text, L"ab");
}

TEST(TextFileUtf8, MissingEmptyAndUnreadableGiveFalseAndEmptyText) {
  Sandbox box;
  std::wstring text = L"stale";
  EXPECT_FALSE(ReadTextFileUtf8(WidePath(box, "missing.txt"), text));
  EXPECT_TRUE(text.empty());
  orvex::testing::WriteFileBytes(box.Path("empty.txt"), "");
  text = L"stale";
  EXPECT_FALSE(ReadTextFileUtf8(WidePath(box, "empty.txt"), text));
  EXPECT_TRUE(text.empty());
  // Text ends at the first zero byte, so nothing is left here and the file counts as empty, which
  // is a failure.
  orvex::testing::WriteFileBytes(box.Path("leading-nul.txt"), std::string("\0abc", 4));
  EXPECT_FALSE(ReadTextFileUtf8(WidePath(box, "leading-nul.txt"), text));
  EXPECT_FALSE(ReadTextFileUtf8(WidePath(box, ""), text));
}

TEST(TextFileUtf8, RefusesPathsWhoseFolderFailsTheFolderCheck) {
  Sandbox box;
  // A bare name has no folder part to check. The next line makes sure that nothing was left in the
  // working directory.
  EXPECT_FALSE(WriteTextFileUtf8(L"bare-name.txt", L"x"));
  EXPECT_FALSE(std::filesystem::exists("bare-name.txt"));
  // The folder must be a plain absolute path (the folder check's grammar).
  EXPECT_FALSE(WriteTextFileUtf8(L"relative/file.txt", L"x"));
  EXPECT_FALSE(std::filesystem::exists("relative"));
  EXPECT_FALSE(WriteTextFileUtf8(WidePath(box, "a/../b/file.txt"), L"x"));
  EXPECT_FALSE(WriteTextFileUtf8(WidePath(box, "star*/file.txt"), L"x"));
  // A folder part that is a file cannot become a folder.
  orvex::testing::WriteFileBytes(box.Path("plain"), "x");
  EXPECT_FALSE(WriteTextFileUtf8(WidePath(box, "plain/inner.txt"), L"x"));
  // The target itself being a folder cannot be opened for writing.
  std::filesystem::create_directory(box.Path("dir"));
  EXPECT_FALSE(WriteTextFileUtf8(WidePath(box, "dir"), L"x"));
  if (::geteuid() != 0) {  // root writes everywhere
    std::filesystem::create_directory(box.Path("locked"));
    ::chmod(box.Path("locked").c_str(), 0555);
    // Mode 0555 lets the user enter the folder but not add an entry to it.
    EXPECT_FALSE(WriteTextFileUtf8(WidePath(box, "locked/file.txt"), L"x"));
    ::chmod(box.Path("locked").c_str(), 0755);
  }
}

TEST(TextFileUtf8, FullDiskIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full can be opened, but writes to it fail with "no space left", so the failure only
  // appears once data reaches the system.
  EXPECT_FALSE(WriteTextFileUtf8(L"/dev/full", std::wstring(100000, L'x')));
}

}  // namespace
