/*
 * Runs the listing, emptiness, program search and wildcard functions against real folders and
 * compares the paths they hand back. The fixture gives its tests a small tree with a hidden file,
 * an empty folder and a link to a folder, and some tests add subtrees of their own beside it. A
 * directory gives its entries in no fixed order, so lists of several entries are sorted before
 * they are compared. The last test uses its own sandbox and carries names that are not UTF-8
 * through listing, moving and removal.
 */
#include "uninstaller/util/files/listing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/paths/os_path.h"

using namespace orvex::util;

namespace {

// Works on a copy, so the caller's list keeps its order. Duplicates stay in, which makes a
// comparison check how often an entry occurs as well.
std::vector<std::wstring> Sorted(std::vector<std::wstring> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.File("tree/a.txt");
    box_.File("tree/.hidden");
    box_.File("tree/sub/inner.txt");
    box_.Folder("tree/empty");
    // The link points at a folder that is also listed itself, so following it would show up as a
    // second inner.txt or an extra folder.
    std::filesystem::create_directory_symlink(box_.Path("tree/sub"), box_.Path("tree/link"));
  }
  Sandbox box_;
};

TEST_F(Listing, ListsFoldersAndFilesAsFullPathsAndAppends) {
  // Both lists start with an entry, because the call must append and leave earlier content in
  // front.
  std::vector<std::wstring> folders = {L"kept"};
  std::vector<std::wstring> files = {L"kept"};
  ASSERT_TRUE(ListDirectory(WidePath(box_, "tree"), folders, files));
  EXPECT_EQ(folders.front(), L"kept");
  EXPECT_EQ(files.front(), L"kept");
  // A link to a folder is listed as a file and never followed.
  EXPECT_EQ(Sorted(folders),
            Sorted({L"kept", WidePath(box_, "tree/empty"), WidePath(box_, "tree/sub")}));
  EXPECT_EQ(Sorted(files), Sorted({L"kept", WidePath(box_, "tree/.hidden"),
                                   WidePath(box_, "tree/a.txt"), WidePath(box_, "tree/link")}));
}

TEST_F(Listing, FolderTextIsJoinedByPlainConcatenation) {
  std::vector<std::wstring> folders, files;
  // The trailing slash is kept and another one is added, so "tree/sub/" and "inner.txt" give
  // "tree/sub//inner.txt".
  ASSERT_TRUE(ListDirectory(WidePath(box_, "tree/sub/"), folders, files));
  EXPECT_EQ(files, std::vector<std::wstring>{WidePath(box_, "tree/sub//inner.txt")});
}

TEST_F(Listing, MissingAndEmptyFolders) {
  // All three calls share these lists: two failures and one empty success must leave "x" alone and
  // add nothing.
  std::vector<std::wstring> folders = {L"x"}, files;
  EXPECT_FALSE(ListDirectory(WidePath(box_, "missing"), folders, files));
  EXPECT_FALSE(ListDirectory(L"", folders, files));
  EXPECT_TRUE(ListDirectory(WidePath(box_, "tree/empty"), folders, files));
  EXPECT_EQ(folders, std::vector<std::wstring>{L"x"});
  EXPECT_TRUE(files.empty());

  // A missing folder counts as empty in both checks, so a true answer does not prove that the
  // folder exists.
  EXPECT_TRUE(IsDirectoryEmpty(WidePath(box_, "missing")));
  EXPECT_TRUE(IsDirectoryEmpty(WidePath(box_, "tree/empty")));
  EXPECT_FALSE(IsDirectoryEmpty(WidePath(box_, "tree")));
  EXPECT_TRUE(HasNoEntries(WidePath(box_, "missing")));
  EXPECT_TRUE(HasNoEntries(WidePath(box_, "tree/empty")));
  EXPECT_FALSE(HasNoEntries(WidePath(box_, "tree/sub")));
}

TEST_F(Listing, FindExeFilesTakesProgramsDepthFirstAndKeepsDuplicates) {
  box_.File("apps/a", "#!", 0755);
  // Without an execute bit this file is left out, whatever its name; c.bak is left out the same
  // way.
  box_.File("apps/B", "data", 0644);
  box_.File("apps/c.bak", "data", 0600);
  box_.File("apps/group-only", "#!", 0710);
  box_.File("apps/sub/a", "#!", 0700);
  box_.File("apps/sub/deeper/tool", "#!", 0755);
  box_.Folder("apps/exec-folder");  // folders carry execute bits too
  std::filesystem::create_symlink(box_.Path("apps/a"), box_.Path("apps/sub/launcher"));
  // This link leads back to the folder above it, so a search that followed it would find the same
  // programs again and again.
  std::filesystem::create_directory_symlink(box_.Path("apps"), box_.Path("apps/sub/loop"));

  // The results are bare names without folders. The two files named "a" in different folders
  // therefore appear as two equal entries, and a link to a program counts under its own name.
  EXPECT_EQ(Sorted(FindExeFiles(WidePath(box_, "apps"))),
            Sorted({L"a", L"a", L"group-only", L"launcher", L"tool"}));
  EXPECT_TRUE(FindExeFiles(L"").empty());
  EXPECT_TRUE(FindExeFiles(WidePath(box_, "missing")).empty());
}

TEST_F(Listing, FindExeFilesAppendsAFoldersFindsWhereTheFolderWasMet) {
  box_.File("order/sub/x1", "#!", 0755);
  box_.File("order/sub/x2", "#!", 0755);
  box_.File("order/top", "#!", 0755);
  const std::vector<std::wstring> found = FindExeFiles(WidePath(box_, "order"));
  ASSERT_EQ(found.size(), 3u);
  // Whatever order the file system gives, the sub-folder's two finds stay together.
  const auto top = std::find(found.begin(), found.end(), L"top") - found.begin();
  // With x1 and x2 side by side, "top" can only come first or last. Index 1 would mean it split
  // the pair, and index 3 that it was not found.
  EXPECT_TRUE(top == 0 || top == 2) << top;
}

TEST_F(Listing, FilteredListingTakesOnlyAllowedFolderNames) {
  box_.Folder("f/keep");
  box_.Folder("f/Keep2");
  box_.Folder("f/KEEP");
  box_.File("f/file");
  std::vector<std::wstring> files, folders;
  // Folder names are compared with their letter case, so "KEEP" is dropped although "keep" is
  // allowed, while files pass unfiltered. The files list comes before the folders list here, the
  // reverse of ListDirectory, and both have the same type, so the compiler will not notice a swap.
  ASSERT_TRUE(ListDirectoryFiltered(WidePath(box_, "f"), {L"keep", L"Keep2"}, files, folders));
  EXPECT_EQ(files, std::vector<std::wstring>{WidePath(box_, "f/file")});
  EXPECT_EQ(Sorted(folders), Sorted({WidePath(box_, "f/keep"), WidePath(box_, "f/Keep2")}));
  EXPECT_FALSE(ListDirectoryFiltered(WidePath(box_, "missing"), {}, files, folders));
}

TEST_F(Listing, ListFilesMatchesWildcardsWithoutLetterCase) {
  box_.File("w/a.txt");
  box_.File("w/B.TXT");
  box_.File("w/noext");
  box_.Folder("w/dir.txt");
  // The started column is the return value. It is true when the pattern met any entry, even a
  // folder that is not put in the list, so true with no new files is a valid result. As "noext"
  // shows, "*.*" does not demand a dot, and an empty pattern matches the same files.
  const struct {
    std::wstring pattern;
    std::vector<std::string> expected;
    bool started;
  } cases[] = {
      {L"*.txt", {"w/B.TXT", "w/a.txt"}, true},
      {L"*.*", {"w/B.TXT", "w/a.txt", "w/noext"}, true},
      {L"", {"w/B.TXT", "w/a.txt", "w/noext"}, true},
      {L"?.txt", {"w/B.TXT", "w/a.txt"}, true},
      {L"dir.*", {}, true},  // only a folder matched: the search started
      {L"*.none", {}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> files = {L"kept"};
    EXPECT_EQ(ListFiles(WidePath(box_, "w"), c.pattern, files), c.started) << c.pattern.size();
    std::vector<std::wstring> expected = {L"kept"};
    for (const std::string& e : c.expected) expected.push_back(WidePath(box_, e));
    EXPECT_EQ(Sorted(files), Sorted(expected));
  }
  std::vector<std::wstring> files;
  // A folder text that already ends in a slash gets no second one here, unlike in ListDirectory.
  ASSERT_TRUE(ListFiles(WidePath(box_, "w/"), L"a.*", files));
  EXPECT_EQ(files, std::vector<std::wstring>{WidePath(box_, "w/a.txt")});
  EXPECT_FALSE(ListFiles(WidePath(box_, "missing"), L"", files));
}

// File names are bytes: names that are not UTF-8 (here Latin-1 "é" and a
// stray 0xFF) must reach the same files again through the wide texts.
TEST(RawNames, NamesThatAreNotUtf8RoundTripThroughListings) {
  Sandbox box;
  // A hex escape swallows every hex digit after it, so a changed name needs some other character
  // right behind the escape.
  box.File("apps/caf\xE9/tool\xFF", "#!/bin/sh\n", 0755);
  box.File("apps/plain/run", "#!/bin/sh\n", 0755);
  std::vector<std::wstring> programs = FindExeFiles(WidePath(box, "apps"));
  std::sort(programs.begin(), programs.end());
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(ToOsPath(programs[0]), "run");
  EXPECT_EQ(ToOsPath(programs[1]), "tool\xFF");

  box.File("from/r\xE9sum\xE9.txt", "cv");
  box.File("from/d\xFF/inner.txt", "in");
  ASSERT_TRUE(MoveDirectoryContents(WidePath(box, "from"), WidePath(box, "to"), true));
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("to/r\xE9sum\xE9.txt")), "cv");
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("to/d\xFF/inner.txt")), "in");
  EXPECT_FALSE(Exists(box.Path("from")));

  std::vector<std::wstring> folders, files;
  ASSERT_TRUE(ListDirectory(WidePath(box, "to"), folders, files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ToOsPath(files[0]), box.Path("to/r\xE9sum\xE9.txt"));
  // The listed text goes straight into the removal, which must find the same bytes on disk.
  EXPECT_TRUE(RemoveDirectoryTree(folders.at(0)));
  EXPECT_FALSE(Exists(box.Path("to/d\xFF")));
}

}  // namespace
