/*
 * Checks whether a folder path is well formed and whether files can be created in it.
 * CheckPathText judges the text alone, while CheckFolderWritable also touches the disk. The
 * unelevated variant answers for the user behind a root process, taken from PKEXEC_UID or
 * SUDO_UID. Several cases depend on the user running the tests: root passes ordinary permission
 * checks, so they fork and drop rights, take another branch or skip. The last case races a second
 * thread against the check to show that a file put in place of the probe keeps its content.
 */
#include "uninstaller/util/files/folder_check.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "tests/uninstaller/util/sandbox.h"

using namespace orvex::util;

namespace {

// Covers the order of the rules as well as the rules: "1:/x" holds a colon, yet the missing root
// is reported first. Dots are malformed only as a whole component, so "/opt/.orvex/..hidden"
// passes, as do doubled and trailing slashes.
TEST(PathCheck, TextGrammarForPosixPaths) {
  const struct {
    std::wstring path;
    PathCheckResult expected;
  } cases[] = {
      {L"", kPathEmpty},
      {L"C", kPathNoRoot},
      {L"C:\\Program Files", kPathNoRoot},
      {L"1:/x", kPathNoRoot},
      {L"relative/dir", kPathNoRoot},
      {L"/opt/./orvex", kPathMalformed},
      {L"/opt/../etc", kPathMalformed},
      {L"/opt/orvex/..", kPathMalformed},
      {L"/.", kPathMalformed},
      {L"/opt/orv*ex", kPathIllegalChar},
      {L"/opt/a:b", kPathIllegalChar},
      {L"/opt/a\\b", kPathIllegalChar},
      {L"/opt/\"q\"", kPathIllegalChar},
      {L"/opt/a?b", kPathIllegalChar},
      {L"/opt/<a>", kPathIllegalChar},
      {L"/opt/a|b", kPathIllegalChar},
      {L"/opt/a\tb", kPathIllegalChar},
      {L"/", kPathOk},
      {L"/opt/orvex", kPathOk},
      {L"/opt/orvex/", kPathOk},
      {L"//opt//orvex", kPathOk},
      {L"/opt/.orvex/..hidden", kPathOk},
      {L"/opt/Program Files/奥维", kPathOk},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckPathText(c.path), c.expected) << c.path.size();
  // The disk check applies the text rules first and passes their result on.
  EXPECT_EQ(CheckFolderWritable(L"C"), kPathNoRoot);
  EXPECT_EQ(CheckFolderWritable(L""), kPathEmpty);
}

TEST(PathCheck, NewTwoLevelFolderIsWritableAndOnlyTheInnermostIsRemoved) {
  Sandbox box;
  EXPECT_EQ(CheckFolderWritable(WidePath(box, "parent/inner")), kPathOk);
  // The outer folder made on the way stays on disk after the check.
  EXPECT_TRUE(Exists(box.Path("parent")));
  EXPECT_FALSE(Exists(box.Path("parent/inner")));
}

TEST(PathCheck, ExistingFolderStaysAndNoProbeIsLeft) {
  Sandbox box;
  box.File("existing/keep.txt");
  box.Folder("empty");
  EXPECT_EQ(CheckFolderWritable(WidePath(box, "existing")), kPathOk);
  EXPECT_EQ(CheckFolderWritable(WidePath(box, "empty/")), kPathOk);
  EXPECT_TRUE(Exists(box.Path("empty")));
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(box.Root())) {
    ++count;
  }
  EXPECT_EQ(count, 3u);  // existing, existing/keep.txt, empty
}

TEST(PathCheck, FoldersNoFileCanBeCreatedInAreNotWritable) {
  Sandbox box;
  box.File("plain");
  // Hold for root too: a regular file cannot hold a folder, and /proc takes no files.
  EXPECT_EQ(CheckFolderWritable(WidePath(box, "plain")), kPathNotWritable);
  EXPECT_EQ(CheckFolderWritable(WidePath(box, "plain/sub")), kPathNotWritable);
  EXPECT_EQ(CheckFolderWritable(L"/proc"), kPathNotWritable);
}

// Root writes into any folder, so as root the check runs in a child that has
// become the unprivileged user "nobody".
int CheckAsUnprivilegedUser(const std::wstring& folder) {
  // Without root there are no extra rights to drop, so the check runs in this process.
  if (geteuid() != 0) return CheckFolderWritable(folder);
  // Dropping to another user cannot be undone, so it happens in a child and the test program stays
  // root.
  const pid_t child = fork();
  if (child == 0) {
    const gid_t nobody_group = 65534;
    // Groups go first and the user last, because after setuid the process may no longer change its
    // groups. Exit code 100 lies outside the path results and marks a failed drop.
    if (setgroups(1, &nobody_group) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    // The result travels as the exit status. _exit skips the exit handlers and buffered output
    // copied from the parent.
    _exit(CheckFolderWritable(folder));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which equals none of the expected results.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PathCheck, ReadOnlyFolderIsNotWritable) {
  Sandbox box;
  // Lets other users pass through the sandbox root; otherwise the open folder would fail for them
  // too.
  chmod(box.Root().c_str(), 0755);
  const std::string read_only = box.Folder("ro");
  const std::string open = box.Folder("open");
  chmod(read_only.c_str(), 0555);
  chmod(open.c_str(), 0777);
  EXPECT_EQ(CheckAsUnprivilegedUser(Utf8ToWide(read_only)), kPathNotWritable);
  EXPECT_EQ(CheckAsUnprivilegedUser(WidePath(box, "ro/new")), kPathNotWritable);
  EXPECT_EQ(CheckAsUnprivilegedUser(Utf8ToWide(open)), kPathOk);
  EXPECT_TRUE(std::filesystem::is_empty(read_only));
  EXPECT_TRUE(std::filesystem::is_empty(open));
}

TEST(PathCheck, UnelevatedCheckCreatesMissingFoldersAndAnswersFalse) {
  Sandbox box;
  // The answer is false although the folders now exist: a call that had to create them does not
  // report them writable.
  EXPECT_FALSE(CheckFolderWritableUnelevated(WidePath(box, "new/folder")));
  EXPECT_TRUE(std::filesystem::is_directory(box.Path("new/folder")));
  box.File("plain");
  EXPECT_FALSE(CheckFolderWritableUnelevated(WidePath(box, "plain")));
}

TEST(PathCheck, UnelevatedCheckProbesAsTheSessionUser) {
  Sandbox box;
  chmod(box.Root().c_str(), 0755);
  const std::string open = box.Folder("open");
  const std::string owned = box.Folder("owned");
  chmod(open.c_str(), 0777);
  chmod(owned.c_str(), 0755);
  // Cleared so that a value inherited from the caller's environment cannot decide the user; the
  // cases below control SUDO_UID alone.
  ScopedEnv pkexec("PKEXEC_UID", nullptr);
  if (geteuid() == 0) {
    {
      // Root acting for an unprivileged session user (nobody).
      ScopedEnv sudo("SUDO_UID", "65534");
      EXPECT_TRUE(CheckFolderWritableUnelevated(Utf8ToWide(open)));
      // Mode 0755 lets only the owner, root here, write, so the session user is refused although
      // the process itself could write.
      EXPECT_FALSE(CheckFolderWritableUnelevated(Utf8ToWide(owned)));
    }
    // Root with no session user is the shell itself.
    ScopedEnv sudo("SUDO_UID", nullptr);
    EXPECT_TRUE(CheckFolderWritableUnelevated(Utf8ToWide(owned)));
  } else {
    EXPECT_TRUE(CheckFolderWritableUnelevated(Utf8ToWide(owned)));
  }
  EXPECT_TRUE(std::filesystem::is_empty(open));
  EXPECT_TRUE(std::filesystem::is_empty(owned));
}

TEST(PathCheck, ErrorTextsForEveryResult) {
  // Code 5 alone uses the second argument, the space needed: 1048576001 bytes reads 0.98GB and 500
  // reads 500B. Codes outside 1 to 6 have no text, and the starred form then adds no star either.
  const struct {
    int code;
    std::wstring plain;
  } cases[] = {
      {0, L""},
      {1, L"路径不能为空！"},
      {2, L"无效的磁盘符号！"},
      {3, L"无效的路径！"},
      {4, L"路径包含非法字符！"},
      {5, L"空间不足，至少需要0.98GB！"},
      {6, L"所选路径没有写文件权限！"},
      {7, L""},
      {-1, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPathErrorText(c.code, 1048576001), c.plain) << c.code;
    EXPECT_EQ(GetPathErrorTextStarred(c.code, 1048576001), c.plain.empty() ? L"" : L"*" + c.plain)
        << c.code;
  }
  EXPECT_EQ(GetPathErrorText(5, 500), L"空间不足，至少需要500B！");
}

// Stands in for a user who swaps every new probe for a link to a file of
// root's the moment it appears in the folder they may write.
class ProbeSwapper {
 public:
  ProbeSwapper(const std::string& folder, const std::string& victim)
      : folder_(folder), victim_(victim), fd_(inotify_init1(IN_CLOEXEC)) {
    // The watch is in place before the constructor returns, so a probe created afterwards is
    // queued even if the thread has not started yet.
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    thread_ = std::thread([this] { Run(); });
  }
  // The thread has to end before the descriptor closes, since it polls and reads it. It notices
  // the flag after at most one 20 ms wait without events.
  ~ProbeSwapper() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int swapped() const { return swapped_; }

 private:
  void Run() {
    // Aligned because the bytes are read in place as inotify_event records.
    alignas(inotify_event) char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      // One read may deliver several events of different lengths. A failed read gives -1 and skips
      // the loop.
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len ? event->name : "";
        // Each probe once: the link made here raises an event of its own.
        if (name.ends_with(".tmp") && seen_.insert(name).second) {
          const std::string path = folder_ + "/" + name;
          unlink(path.c_str());
          // Counts only links really made: the name may be taken again between the unlink and this
          // call.
          if (symlink(victim_.c_str(), path.c_str()) == 0) ++swapped_;
        }
        // len covers the name with its padding, so this lands on the next record.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  std::string folder_;
  std::string victim_;
  std::set<std::string> seen_;
  int fd_;
  std::atomic<bool> stop_{false};
  // Atomic because the test reads it while the thread may still be counting.
  std::atomic<int> swapped_{0};
  std::thread thread_;
};

TEST(PathCheck, UnelevatedCheckNeverTruncatesWhatIsPutInPlaceOfTheProbe) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root acting for a session user";
  Sandbox box;
  const std::string open = box.Folder("open", 0777);
  // The file belongs to root with mode 0600, so the session user could not change it directly;
  // only a write made with root's rights through the link could.
  const std::string victim = box.File("root-only/precious", "precious data", 0600);
  ScopedEnv pkexec("PKEXEC_UID", "65534");
  int swapped = 0;
  // On a busy machine the swapper can lose several rounds in a row; go on
  // until it has won at least once, so the victim has really been put in place.
  for (int round = 0; round < 200 && (round < 5 || swapped == 0); ++round) {
    ProbeSwapper swapper(open, victim);
    // The answer depends on who was faster; what matters is the victim.
    CheckFolderWritableUnelevated(Utf8ToWide(open));
    // Read while the thread still runs, so a late swap may be missed, which can only make the
    // count too low.
    swapped += swapper.swapped();
  }
  // Without a single swap the check below would pass without having tested anything.
  ASSERT_GT(swapped, 0);
  EXPECT_EQ(orvex::testing::ReadFileBytes(victim), "precious data");
}

}  // namespace
