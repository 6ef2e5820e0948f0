/*
 * Checks the basic file calls: existence, size, whole-file reads and writes, moving and renaming.
 * Each test works in its own sandbox and compares the answer with what is then on disk. Failures
 * are expected as false, zero or an empty result, without an exception, even for a file too large
 * to load.
 */
#include "uninstaller/util/files/file_basics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/files/text_file.h"
#include "uninstaller/util/text/json.h"

using namespace orvex::util;

namespace {

TEST(FileBasics, ExistenceFolderTestAndSize) {
  Sandbox box;
  box.File("f.bin", std::string(1234, 'x'));
  box.Folder("dir");
  std::filesystem::create_directory_symlink(box.Path("dir"), box.Path("dirlink"));
  EXPECT_TRUE(PathExists(WidePath(box, "f.bin")));
  EXPECT_TRUE(PathExists(WidePath(box, "dir")));
  EXPECT_FALSE(PathExists(WidePath(box, "missing")));
  EXPECT_FALSE(PathExists(L""));
  EXPECT_TRUE(IsDirectory(WidePath(box, "dir")));
  // A link to a folder counts as a folder.
  EXPECT_TRUE(IsDirectory(WidePath(box, "dirlink")));
  EXPECT_FALSE(IsDirectory(WidePath(box, "f.bin")));
  EXPECT_FALSE(IsDirectory(WidePath(box, "missing")));
  EXPECT_EQ(GetFileSize64(WidePath(box, "f.bin")), 1234);
  // Zero is also the answer for folders and missing files, so it does not prove that an empty file
  // exists.
  EXPECT_EQ(GetFileSize64(WidePath(box, "dir")), 0);
  EXPECT_EQ(GetFileSize64(WidePath(box, "missing")), 0);
}

TEST(FileBasics, WriteCreatesFoldersAndReadGivesTheBytesBack) {
  Sandbox box;
  const std::vector<uint8_t> data = {0, 1, 2, 0xFF, 0, 'z'};
  ASSERT_TRUE(WriteFileBytes(WidePath(box, "new/deep/data.bin"), data));
  EXPECT_EQ(ReadFileBytes(WidePath(box, "new/deep/data.bin")), data);
  // Writing again truncates.
  ASSERT_TRUE(WriteFileBytes(WidePath(box, "new/deep/data.bin"), "ab", 2));
  // The six earlier bytes must be gone, not just the first two overwritten.
  EXPECT_EQ(ReadFileBytes(WidePath(box, "new/deep/data.bin")), (std::vector<uint8_t>{'a', 'b'}));
  ASSERT_TRUE(WriteFileBytes(WidePath(box, "empty.bin"), std::vector<uint8_t>{}));
  EXPECT_TRUE(Exists(box.Path("empty.bin")));
  EXPECT_TRUE(ReadFileBytes(WidePath(box, "empty.bin")).empty());

  // A null pointer with a non-zero length is refused before the file is created.
  EXPECT_FALSE(WriteFileBytes(WidePath(box, "null.bin"), nullptr, 3));
  EXPECT_FALSE(Exists(box.Path("null.bin")));
  box.File("plain");
  EXPECT_FALSE(WriteFileBytes(WidePath(box, "plain/under-a-file.bin"), data));
  EXPECT_TRUE(ReadFileBytes(WidePath(box, "missing")).empty());
  // A folder reads as empty, just like a missing or an empty file.
  EXPECT_TRUE(ReadFileBytes(WidePath(box, "new")).empty());
}

TEST(FileBasics, MoveFileReplaceAndRenameInFolder) {
  Sandbox box;
  box.File("a.txt", "a");
  box.File("b.txt", "b");
  // The target exists already and is replaced, and the source name disappears, so the second move
  // has nothing to work on.
  ASSERT_TRUE(MoveFileReplace(WidePath(box, "a.txt"), WidePath(box, "b.txt")));
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("b.txt")), "a");
  EXPECT_FALSE(Exists(box.Path("a.txt")));
  EXPECT_FALSE(MoveFileReplace(WidePath(box, "a.txt"), WidePath(box, "c.txt")));

  box.File("dir/old.name", "content");
  // The second argument is a bare name; the file stays in its folder.
  ASSERT_TRUE(RenameInFolder(WidePath(box, "dir/old.name"), L"new.name"));
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("dir/new.name")), "content");
  EXPECT_FALSE(RenameInFolder(WidePath(box, "dir/old.name"), L"again"));
}

TEST(FileBasics, AFileLargerThanMemoryAnswersFailureWithoutThrowing) {
  Sandbox box;
  // Sparse: it claims 8 TiB and occupies nothing.
  const std::string huge = box.File("huge.json", "");
  ASSERT_EQ(truncate(huge.c_str(), int64_t{1} << 43), 0);
  // The result variables start out filled, so finding them empty shows that a failed read clears
  // what the caller held.
  std::vector<uint8_t> bytes{1};
  EXPECT_NO_THROW(bytes = ReadFileBytes(Utf8ToWide(huge)));
  EXPECT_TRUE(bytes.empty());
  std::wstring text = L"old";
  EXPECT_NO_THROW(EXPECT_FALSE(ReadTextFileUtf8(Utf8ToWide(huge), text)));
  EXPECT_TRUE(text.empty());
  Json::Value value;
  EXPECT_NO_THROW(EXPECT_FALSE(LoadJsonFile(Utf8ToWide(huge), value)));
}

}  // namespace
