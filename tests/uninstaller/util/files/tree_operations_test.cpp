/*
 * Checks removing, moving, copying and creating folder trees on real files. Much of it concerns
 * what must survive: link targets, files that were already in the destination, and sources whose
 * move failed. Removal is also tried against folder modes and foreign owners. Those cases go
 * through two helpers, one that hands the sandbox to an ordinary user and one that removes the
 * tree in a child process and reports the outcome as an exit code.
 */
#include "uninstaller/util/files/tree_operations.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "tests/uninstaller/util/sandbox.h"

using namespace orvex::util;

namespace {

TEST(RemoveDirectoryTree, RemovesTreesFilesAndLinksButNotLinkTargets) {
  Sandbox box;
  box.File("tree/a/b/c.txt");
  // A read-only file is no obstacle, since deleting an entry depends on the mode of its folder.
  box.File("tree/.hidden", "x", 0400);
  box.File("single.txt");
  box.File("kept/inside.txt");
  // One link lies inside the tree and the other is itself the path to remove; in both cases only
  // the link may go.
  std::filesystem::create_directory_symlink(box.Path("kept"), box.Path("tree/link"));
  std::filesystem::create_directory_symlink(box.Path("kept"), box.Path("alias"));

  EXPECT_TRUE(RemoveDirectoryTree(WidePath(box, "tree")));
  EXPECT_FALSE(Exists(box.Path("tree")));
  EXPECT_TRUE(Exists(box.Path("kept/inside.txt")));
  EXPECT_TRUE(RemoveDirectoryTree(WidePath(box, "single.txt")));
  EXPECT_FALSE(Exists(box.Path("single.txt")));
  EXPECT_TRUE(RemoveDirectoryTree(WidePath(box, "alias")));
  EXPECT_FALSE(Exists(box.Path("alias")));
  EXPECT_TRUE(Exists(box.Path("kept/inside.txt")));

  // Removing nothing is reported as a failure, not as success.
  EXPECT_FALSE(RemoveDirectoryTree(WidePath(box, "missing")));
  EXPECT_FALSE(RemoveDirectoryTree(L""));
}

TEST(RemoveDirectoryTree, ALinkWrittenAsAFolderIsRemovedItselfNotItsTarget) {
  Sandbox box;
  // Each spelling names the link; the system would resolve it to the target.
  for (const char* spelling : {"link/", "link/.", "link//", "link/./", "link/.//."}) {
    SCOPED_TRACE(spelling);
    box.File("target/keep.txt");
    box.File("target/sub/deep.txt");
    // This throws if the link of the previous round is still there, so each round needs the one
    // before to have removed it.
    std::filesystem::create_directory_symlink(box.Path("target"), box.Path("link"));
    EXPECT_TRUE(RemoveDirectoryTree(WidePath(box, spelling)));
    EXPECT_FALSE(Exists(box.Path("link")));
    EXPECT_TRUE(Exists(box.Path("target/keep.txt")));
    EXPECT_TRUE(Exists(box.Path("target/sub/deep.txt")));
  }
  // A folder written the same ways goes with its content.
  box.File("plain/inner/x.txt");
  // The same spelling on a real folder must take the whole tree, so the ending alone is no reason
  // to refuse.
  EXPECT_TRUE(RemoveDirectoryTree(WidePath(box, "plain/.")));
  EXPECT_FALSE(Exists(box.Path("plain")));
  // Texts that name no entry of their own are refused.
  box.File("up/child/x.txt");
  // This text leads to "up", the parent of the folder it seems to name, so nothing may be removed.
  EXPECT_FALSE(RemoveDirectoryTree(WidePath(box, "up/child/..")));
  EXPECT_TRUE(Exists(box.Path("up/child/x.txt")));
}

// Root is not held back by a folder's mode: run as root, these cases give the
// sandbox to an ordinary user and remove as that user, in a child.
constexpr uid_t kNobody = 65534;

// Without root the files already belong to the user who runs the test, and there is nothing to do.
// lchown changes a link itself and not the file it points to.
void GiveToOrdinaryUser(const std::string& root) {
  if (::geteuid() != 0) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    ::lchown(entry.path().c_str(), kNobody, kNobody);
  ::lchown(root.c_str(), kNobody, kNobody);
}

// The child's exit code: 0 when the removal reported success, 1 when not.
int RemoveAsOrdinaryUser(const std::wstring& tree) {
  // The change of user cannot be undone, so it happens in a child, and the parent keeps its rights
  // for the checks and the clean-up.
  const pid_t child = ::fork();
  if (child == 0) {
    // The groups must be dropped before the user, because afterwards the process has no right to
    // change them. Code 99 keeps a failed switch apart from the removal's own 0 and 1. _exit ends
    // the child without running the exit handlers it inherited from the test program.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(99);
    ::_exit(RemoveDirectoryTree(tree) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 98 stands for a child that did not end normally, for example one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(RemoveDirectoryTree, ReadOnlyAndUnreadableFoldersOfTheOwnerGoWithTheirFiles) {
  Sandbox box;
  box.File("tree/program", "elf", 0755);
  box.File("tree/ro/kept-before.txt");
  // Read-only folders lie inside each other here, so rights have to be regained at more than one
  // level.
  box.File("tree/ro/deeper/ro2/file.txt");
  box.File("tree/closed/hidden.txt");
  box.File("outside/precious.txt");
  std::filesystem::create_directory_symlink(box.Path("outside"), box.Path("tree/ro/link"));
  // The outside folder changes owner too. The user could therefore change its mode through the
  // link, which gives the mode check at the end its meaning.
  GiveToOrdinaryUser(box.Path(""));
  ::chmod(box.Path("tree/ro/deeper/ro2").c_str(), 0555);
  ::chmod(box.Path("tree/ro/deeper").c_str(), 0555);
  ::chmod(box.Path("tree/ro").c_str(), 0555);
  ::chmod(box.Path("tree/closed").c_str(), 0);
  ::chmod(box.Path("outside").c_str(), 0555);
  ::chmod(box.Path("tree").c_str(), 0555);  // the top folder itself too
  EXPECT_EQ(RemoveAsOrdinaryUser(WidePath(box, "tree")), 0);
  EXPECT_FALSE(Exists(box.Path("tree")));
  // The link's target is neither emptied nor given other rights.
  EXPECT_TRUE(Exists(box.Path("outside/precious.txt")));
  struct stat st {};
  ASSERT_EQ(::stat(box.Path("outside").c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0555u);
}

TEST(RemoveDirectoryTree, AFolderOfAnotherOwnerStaysAndTheRemovalSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another owner";
  Sandbox box;
  box.File("tree/mine.txt");
  box.File("tree/theirs/file.txt");
  // Must come before the lchown below, because it hands over the whole sandbox and would take
  // "theirs" away from root again. The file inside still belongs to the user, but deleting it
  // needs write access to the folder.
  GiveToOrdinaryUser(box.Path(""));
  ::lchown(box.Path("tree/theirs").c_str(), 0, 0);
  ::chmod(box.Path("tree/theirs").c_str(), 0555);
  // The exact value matters: 1 is a reported failure, while 99 or 98 would mean that the removal
  // was never properly tried.
  EXPECT_EQ(RemoveAsOrdinaryUser(WidePath(box, "tree")), 1);
  EXPECT_TRUE(Exists(box.Path("tree/theirs/file.txt")));
  struct stat st {};
  ASSERT_EQ(::stat(box.Path("tree/theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);  // not the caller's to change
}

TEST(RemoveDirectoryTree, HandlesPathsLongerThanTheOldLimit) {
  Sandbox box;
  // The path grows by parts of 40 characters, so its total length is tested and no single name
  // gets too long.
  std::string relative = "long";
  while (box.Path(relative).size() < 300) relative += "/" + std::string(40, 'd');
  box.File(relative + "/file.txt");
  ASSERT_GT(box.Path(relative).size(), 259u);
  EXPECT_TRUE(RemoveDirectoryTree(WidePath(box, relative)));
  EXPECT_FALSE(Exists(box.Path(relative)));
  // Only the deepest folder was named, so its parents stay.
  EXPECT_TRUE(Exists(box.Path("long")));
}

TEST(MoveDirectoryContents, MovesEverythingMergesAndRemovesTheSourceWhenAsked) {
  Sandbox box;
  box.File("src/a.txt", "new a");
  box.File("src/sub/b.txt", "b");
  box.File("src/merge/new.txt", "n");
  box.File("dst/merge/old.txt", "o");
  box.File("dst/a.txt", "old a");
  // "merge" exists on both sides and must end up with both files, while "a.txt" is replaced by the
  // source's version.
  ASSERT_TRUE(MoveDirectoryContents(WidePath(box, "src"), WidePath(box, "dst"), true));
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("dst/a.txt")), "new a");
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("dst/sub/b.txt")), "b");
  EXPECT_TRUE(Exists(box.Path("dst/merge/new.txt")));
  EXPECT_TRUE(Exists(box.Path("dst/merge/old.txt")));
  EXPECT_FALSE(Exists(box.Path("src")));
}

TEST(MoveDirectoryContents, KeepsTheEmptiedSourceCreatesTheTargetAndHandlesEmptySources) {
  Sandbox box;
  box.File("src/a.txt");
  // With false the source stays as an empty folder, which the next move then uses as its empty
  // source.
  ASSERT_TRUE(MoveDirectoryContents(WidePath(box, "src"), WidePath(box, "new/deep/dst"), false));
  EXPECT_TRUE(Exists(box.Path("new/deep/dst/a.txt")));
  EXPECT_TRUE(Exists(box.Path("src")));

  // Even with nothing to move, the target is created and the source removed.
  EXPECT_TRUE(MoveDirectoryContents(WidePath(box, "src"), WidePath(box, "dst2"), true));
  EXPECT_FALSE(Exists(box.Path("src")));
  EXPECT_TRUE(Exists(box.Path("dst2")));

  const std::string file = box.File("plain");
  box.File("src3/a.txt");
  // The target cannot be created below a plain file, so the source must stay complete although its
  // removal was asked for.
  EXPECT_FALSE(MoveDirectoryContents(WidePath(box, "src3"), WidePath(box, "plain/dst"), true));
  EXPECT_TRUE(Exists(box.Path("src3/a.txt")));
}

TEST(CopyDirectoryContents, CopiesTheTreeAndReplacesExistingFiles) {
  Sandbox box;
  box.File("src/a.txt", "new");
  box.File("src/sub/b.txt", "b");
  box.File("dst/a.txt", "old");
  box.File("dst/other.txt", "other");
  ASSERT_TRUE(CopyDirectoryContents(WidePath(box, "src"), WidePath(box, "dst")));
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("dst/a.txt")), "new");
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("dst/sub/b.txt")), "b");
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("dst/other.txt")), "other");
  EXPECT_EQ(orvex::testing::ReadFileBytes(box.Path("src/a.txt")), "new");
  ASSERT_TRUE(CopyDirectoryContents(WidePath(box, "src"), WidePath(box, "fresh/dst")));
  EXPECT_TRUE(Exists(box.Path("fresh/dst/sub/b.txt")));
  EXPECT_FALSE(CopyDirectoryContents(WidePath(box, "missing"), WidePath(box, "dst")));
}

TEST(MoveDirectory, MovesTheFolderItselfIntoTheTarget) {
  Sandbox box;
  box.File("app/bin/tool");
  // The slash at the end must not hide the folder's name: "app/" still arrives as
  // "opt/vendor/app".
  ASSERT_TRUE(MoveDirectory(WidePath(box, "app/"), WidePath(box, "opt/vendor")));
  EXPECT_TRUE(Exists(box.Path("opt/vendor/app/bin/tool")));
  EXPECT_FALSE(Exists(box.Path("app")));

  box.File("file.txt");
  EXPECT_FALSE(MoveDirectory(WidePath(box, "file.txt"), WidePath(box, "opt")));
  EXPECT_FALSE(MoveDirectory(WidePath(box, "missing"), WidePath(box, "opt")));
  box.Folder("again");
  // A target that cannot be created must leave the folder where it was.
  EXPECT_FALSE(MoveDirectory(WidePath(box, "again"), WidePath(box, "file.txt/sub")));
  EXPECT_TRUE(Exists(box.Path("again")));
}

TEST(CreateDirectoryTree, ReportsTheSystemErrorOfTheCreation) {
  Sandbox box;
  const std::string file = box.File("file");
  // The cases share one sandbox and depend on their order: the first creates "a/b/c", so the same
  // path then gives EEXIST. A plain file at the path itself also gives EEXIST, but one in the
  // middle of the path gives ENOTDIR.
  const struct {
    std::wstring path;
    int expected;
  } cases[] = {
      {WidePath(box, "a/b/c"), 0},
      {WidePath(box, "a/b/c"), EEXIST},
      {WidePath(box, "a/b/"), EEXIST},
      {WidePath(box, "file"), EEXIST},
      {WidePath(box, "file/sub"), ENOTDIR},
      {WidePath(box, "x/y/"), 0},
      {L"", ENOENT},
  };
  for (const auto& c : cases) EXPECT_EQ(CreateDirectoryTree(c.path), c.expected) << c.path.size();
  EXPECT_TRUE(std::filesystem::is_directory(box.Path("x/y")));
}

}  // namespace
