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
  EXPECT_TRUE(PathExists(box.WPath("f.bin")));
  EXPECT_TRUE(PathExists(box.WPath("dir")));
  EXPECT_FALSE(PathExists(box.WPath("missing")));
  EXPECT_FALSE(PathExists(L""));
  EXPECT_TRUE(IsDirectory(box.WPath("dir")));
  EXPECT_TRUE(IsDirectory(box.WPath("dirlink")));
  EXPECT_FALSE(IsDirectory(box.WPath("f.bin")));
  EXPECT_FALSE(IsDirectory(box.WPath("missing")));
  EXPECT_EQ(GetFileSize64(box.WPath("f.bin")), 1234);
  EXPECT_EQ(GetFileSize64(box.WPath("dir")), 0);
  EXPECT_EQ(GetFileSize64(box.WPath("missing")), 0);
}

TEST(FileBasics, WriteCreatesFoldersAndReadGivesTheBytesBack) {
  Sandbox box;
  const std::vector<uint8_t> data = {0, 1, 2, 0xFF, 0, 'z'};
  ASSERT_TRUE(WriteFileBytes(box.WPath("new/deep/data.bin"), data));
  EXPECT_EQ(ReadFileBytes(box.WPath("new/deep/data.bin")), data);
  // Writing again truncates.
  ASSERT_TRUE(WriteFileBytes(box.WPath("new/deep/data.bin"), "ab", 2));
  EXPECT_EQ(ReadFileBytes(box.WPath("new/deep/data.bin")), (std::vector<uint8_t>{'a', 'b'}));
  ASSERT_TRUE(WriteFileBytes(box.WPath("empty.bin"), std::vector<uint8_t>{}));
  EXPECT_TRUE(Exists(box.Path("empty.bin")));
  EXPECT_TRUE(ReadFileBytes(box.WPath("empty.bin")).empty());

  EXPECT_FALSE(WriteFileBytes(box.WPath("null.bin"), nullptr, 3));
  EXPECT_FALSE(Exists(box.Path("null.bin")));
  box.File("plain");
  EXPECT_FALSE(WriteFileBytes(box.WPath("plain/under-a-file.bin"), data));
  EXPECT_TRUE(ReadFileBytes(box.WPath("missing")).empty());
  EXPECT_TRUE(ReadFileBytes(box.WPath("new")).empty());
}

TEST(FileBasics, MoveFileReplaceAndRenameInFolder) {
  Sandbox box;
  box.File("a.txt", "a");
  box.File("b.txt", "b");
  ASSERT_TRUE(MoveFileReplace(box.WPath("a.txt"), box.WPath("b.txt")));
  EXPECT_EQ(ReadText(box.Path("b.txt")), "a");
  EXPECT_FALSE(Exists(box.Path("a.txt")));
  EXPECT_FALSE(MoveFileReplace(box.WPath("a.txt"), box.WPath("c.txt")));

  box.File("dir/old.name", "content");
  ASSERT_TRUE(RenameInFolder(box.WPath("dir/old.name"), L"new.name"));
  EXPECT_EQ(ReadText(box.Path("dir/new.name")), "content");
  EXPECT_FALSE(RenameInFolder(box.WPath("dir/old.name"), L"again"));
}

TEST(FileBasics, AFileLargerThanMemoryAnswersFailureWithoutThrowing) {
  Sandbox box;
  // Sparse: it claims 8 TiB and occupies nothing.
  const std::string huge = box.File("huge.json", "");
  ASSERT_EQ(truncate(huge.c_str(), int64_t{1} << 43), 0);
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
