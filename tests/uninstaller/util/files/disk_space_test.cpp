/*
 * Checks size texts, the choice of the roomiest drive, mount table parsing and the live disk
 * queries. The first three run on fixed input, so their results are compared exactly. The mount
 * table cases share one sample text: ParseMountInfo turns it into entries, SelectDriveMounts
 * reduces those to drives, and MountPointOf looks paths up among them. The last cases ask the
 * running machine, where free space may change between two calls, so they compare relations and
 * totals instead of fixed numbers.
 */
#include "uninstaller/util/files/disk_space.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <clocale>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/files/mount_table.h"

using namespace orvex::util;

namespace {

// A unit is kept up to and including 1000 of it, while the division is by 1024: 1000 stays
// "1000B", but 1001 / 1024 gives "0.98KB". GB is the largest unit, hence 5120.00GB for 5 TiB. The
// negative cases match a byte count cut to its low 32 bits and read as signed: -1 stays -1,
// -(2^32) becomes 0, and -(2^32) + 5 becomes 5.
TEST(FormatSize, ThresholdsAndRounding) {
  const struct {
    int64_t bytes;
    std::wstring expected;
  } cases[] = {
      {0, L"0B"},
      {1000, L"1000B"},
      {1001, L"0.98KB"},
      {1536, L"1.50KB"},
      {1024000, L"1000.00KB"},
      {1024001, L"0.98MB"},
      {1048576000, L"1000.00MB"},
      {1048576001, L"0.98GB"},
      {int64_t{1} << 32, L"4.00GB"},
      {int64_t{5} << 40, L"5120.00GB"},
      {-1, L"-1B"},
      {-(int64_t{1} << 32), L"0B"},
      {-(int64_t{1} << 32) + 5, L"5B"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.expected) << c.bytes;
}

TEST(FormatSize, DecimalMarkIgnoresTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale installed";
  // EXPECT rather than ASSERT, so that a failure still reaches the line that restores the locale
  // for the tests after this one.
  EXPECT_EQ(FormatSize(1536), L"1.50KB");
  std::setlocale(LC_NUMERIC, old.c_str());
}

// Both fixed drives report 5000 bytes (5000 / 1024 = 4.88KB), and the later one, /srv, wins the
// tie. The removable drive logs its type and is passed over. The drive whose query failed logs an
// error, after which the current leader is logged again.
TEST(ChooseLargetDisk, LaterDriveWinsTiesAndTheSystemDriveIsTheFallback) {
  std::vector<std::wstring> lines;
  const std::vector<DiskProbe> drives = {
      {L"/", kDriveFixed, true, 5000},
      {L"/media/usb", kDriveRemovable, false, 0},
      {L"/srv", kDriveFixed, true, 5000},
      {L"/mnt/broken", kDriveFixed, false, 0},
  };
  EXPECT_EQ(ChooseLargetDisk(drives, L"/", lines), L"/srv");
  EXPECT_EQ(lines, (std::vector<std::wstring>{
                       L"GetLargetDisk （/）type : 3 ",
                       L"GetLargetDisk （/）free : 4.88KB",
                       L"Current LargetDisk（/）free : 4.88KB",
                       L"GetLargetDisk （/media/usb）type : 2 ",
                       L"GetLargetDisk （/srv）type : 3 ",
                       L"GetLargetDisk （/srv）free : 4.88KB",
                       L"Current LargetDisk（/srv）free : 4.88KB",
                       L"GetLargetDisk （/mnt/broken）type : 3 ",
                       L"Error!GetLargetDisk （/mnt/broken）free failed!",
                       L"Current LargetDisk（/srv）free : 4.88KB",
                   }));
  lines.clear();
  // A list without a usable drive, or an empty one, gives back the system drive passed in.
  EXPECT_EQ(ChooseLargetDisk({{L"/media/cd", kDriveCdrom, false, 0}}, L"/usr", lines), L"/usr");
  EXPECT_EQ(ChooseLargetDisk({}, L"/", lines), L"/");
}

// Each line adds one case: pseudo file systems, a mounted file, two mounts of device 8:1, an
// escaped space, a network mount and a line that cannot be parsed.
constexpr const char* kMountInfo =
    "21 1 0:19 / / rw,relatime shared:1 - overlay overlay rw,lowerdir=/l\n"
    "22 21 0:20 / /proc rw,nosuid - proc proc rw\n"
    "23 21 0:21 / /dev rw - tmpfs tmpfs rw,mode=755\n"
    "24 21 8:1 /etc/hosts /etc/hosts rw master:2 - ext4 /dev/sda1 rw\n"
    "25 21 8:1 /home /home rw shared:3 master:4 - ext4 /dev/sda1 rw\n"
    "26 21 8:1 /home/x /data/again rw - ext4 /dev/sda1 rw\n"
    "27 21 8:17 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
    "28 21 0:40 / /net rw - nfs4 server:/export rw\n"
    "29 21 0:41 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "broken line\n";

// Ten lines give nine entries because the broken one is dropped without failing the rest. The
// escape \040 is octal for 32, a space.
TEST(MountTable, ParsesFieldsAndDecodesEscapes) {
  const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 9u);
  EXPECT_EQ(mounts[3].root, "/etc/hosts");
  EXPECT_EQ(mounts[3].major, 8u);
  EXPECT_EQ(mounts[3].minor, 1u);
  EXPECT_EQ(mounts[4].mount_point, "/home");  // optional fields skipped
  EXPECT_EQ(mounts[4].fs_type, "ext4");
  EXPECT_EQ(mounts[4].source, "/dev/sda1");
  EXPECT_EQ(mounts[6].mount_point, "/media/My Disk");
  EXPECT_EQ(mounts[7].source, "server:/export");
}

// The proc, tmpfs and cgroup2 mounts drop out as pseudo file systems, and /data/again because
// /home already stands for device 8:1. /etc/hosts is on 8:1 too and comes earlier, so a mount
// refused by the callback must not use up its device, or /home would be lost.
TEST(MountTable, DrivesAreRealFolderMountsOncePerFileSystemSorted) {
  const auto drives = SelectDriveMounts(ParseMountInfo(kMountInfo), [](const std::string& p) {
    return p != "/etc/hosts";  // a bind-mounted file
  });
  std::vector<std::string> points;
  for (const MountEntry& m : drives) points.push_back(m.mount_point);
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/home", "/media/My Disk", "/net"}));
  EXPECT_EQ(MountPointOf(drives, "/usr/bin"), "/");
  EXPECT_EQ(MountPointOf(drives, "/home/user/x"), "/home");
  // A mount point matches whole path components: "/home" is a prefix of the text "/homely" but
  // does not hold it.
  EXPECT_EQ(MountPointOf(drives, "/homely"), "/");
  EXPECT_EQ(MountPointOf(drives, "/home"), "/home");
  EXPECT_EQ(MountPointOf({}, "/home"), "");
  EXPECT_TRUE(IsPseudoFileSystem("proc"));
  EXPECT_TRUE(IsPseudoFileSystem("tmpfs"));
  EXPECT_FALSE(IsPseudoFileSystem("overlay"));
  EXPECT_FALSE(IsPseudoFileSystem("ext4"));
}

TEST(DiskSpace, ReportsTheFileSystemOfThePathOrOfItsNearestFolder) {
  Sandbox box;
  uint64_t free_bytes = 0, total_bytes = 0;
  ASSERT_TRUE(GetDiskSpace(Utf8ToWide(box.Root().string()), free_bytes, total_bytes));
  EXPECT_GT(total_bytes, 0u);
  EXPECT_LE(free_bytes, total_bytes);
  uint64_t free2 = 0, total2 = 0;
  ASSERT_TRUE(GetDiskSpace(WidePath(box, "not/yet/created"), free2, total2));
  // The missing path is answered from its nearest existing folder. Only the totals are compared,
  // as free space can change between the calls.
  EXPECT_EQ(total2, total_bytes);
  EXPECT_FALSE(GetDiskSpace(L"", free2, total2));
}

TEST(DiskSpace, DrivesOfThisSystem) {
  const std::vector<std::wstring> drives = GetDriveLetters();
  ASSERT_FALSE(drives.empty());
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
  for (const std::wstring& d : drives) EXPECT_EQ(d[0], L'/');
  // The root file system is a real one: it is a drive, and the figures
  // reported for it are the ones statvfs gives.
  EXPECT_NE(std::find(drives.begin(), drives.end(), L"/"), drives.end());
  // The word struct is required here, since a function of the same name hides the type.
  struct statvfs root {};
  ASSERT_EQ(statvfs("/", &root), 0);
  uint64_t free_bytes = 0;
  uint64_t total_bytes = 0;
  ASSERT_TRUE(GetDiskSpace(L"/", free_bytes, total_bytes));
  // f_blocks counts units of f_frsize, not of f_bsize. The cast keeps the product in 64 bits.
  EXPECT_EQ(total_bytes, static_cast<uint64_t>(root.f_blocks) * root.f_frsize);
  EXPECT_GT(total_bytes, 0u);
  EXPECT_LE(free_bytes, total_bytes);
  EXPECT_EQ(GetDriveType(L"/"), kDriveFixed);
  // /usr/bin lies on one of the drives: the longest mount point holding it.
  const std::wstring system = GetSystemDriveLetter();
  EXPECT_NE(std::find(drives.begin(), drives.end(), system), drives.end());
  // The added slash makes the match end at a component, and the root is left as it is because "//"
  // would match nothing.
  EXPECT_TRUE(std::wstring(L"/usr/bin/").starts_with(system == L"/" ? system : system + L"/"));
  const std::wstring largest = GetLargetDisk();
  EXPECT_TRUE(largest == system ||
              std::find(drives.begin(), drives.end(), largest) != drives.end());
  EXPECT_EQ(GetDriveType(L"/no/such/mount"), kDriveUnknown);
  EXPECT_TRUE(ListDiskDevices());
}

}  // namespace
