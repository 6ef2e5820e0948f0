/*
 * Measures disk space with statvfs and treats the mount points of the system as its drives.
 * DriveMounts reads the kernel's mount table anew for each call, so no list is kept that could go
 * stale; listing, type lookup and the search for the largest disk all start from it. A drive's
 * type comes from its file system name first and from /sys after that. GetLargetDisk gathers the
 * facts and prints the debug lines, while ChooseLargetDisk decides from the values it is given
 * without asking the system.
 */
#include "uninstaller/util/files/disk_space.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "uninstaller/util/files/mount_table.h"
#include "uninstaller/util/paths/os_path.h"

namespace orvex::util {

namespace fs = std::filesystem;

namespace {

// Reads to the end of the stream rather than by file size, because files in /proc and /sys do not
// report their real length. A file that cannot be opened gives an empty string, which callers
// treat as "not there".
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<MountEntry> DriveMounts() {
  return SelectDriveMounts(ParseMountInfo(ReadWholeFile("/proc/self/mountinfo")),
                           [](const std::string& path) {
                             // A mount point can also be a single file, as with a bind mount; this
                             // test accepts folders only.
                             struct stat st;
                             return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                           });
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A partition's own folder in /sys has no "removable" flag; its disk's has.
bool IsRemovableDevice(unsigned major, unsigned minor) {
  std::error_code ec;
  // The link /sys/dev/block/8:1 resolves to a folder such as .../block/sda/sda1, whose parent is
  // the disk. Without resolving it, parent_path would only give /sys/dev/block.
  const fs::path device =
      fs::canonical("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), ec);
  // File systems without a block device have no entry here and count as not removable.
  if (ec) return false;
  for (const fs::path& folder : {device, device.parent_path()}) {
    const std::string flag = Trim(ReadWholeFile((folder / "removable").string()));
    if (!flag.empty()) return flag == "1";
  }
  return false;
}

// The order matters: an optical drive is usually flagged removable as well, so the disc file
// systems are recognised before /sys is asked. Whatever matches nothing is taken as fixed.
DriveType TypeOfMount(const MountEntry& mount) {
  static const std::set<std::string_view> kRemote = {
      "nfs",       "nfs4", "cifs",       "smb3",        "smbfs", "afs",         "ceph",
      "glusterfs", "9p",   "fuse.sshfs", "fuse.rclone", "davfs", "fuse.davfs2", "virtiofs"};
  if (kRemote.count(mount.fs_type)) return kDriveRemote;
  if (mount.fs_type == "iso9660" || mount.fs_type == "udf") return kDriveCdrom;
  if (IsRemovableDevice(mount.major, mount.minor)) return kDriveRemovable;
  return kDriveFixed;
}

void WriteDebugLine(const std::wstring& line) {
  const std::string text = WideToAnsi(line) + "\n";
  fputs(text.c_str(), stderr);
}

}  // namespace

bool GetDiskSpace(const std::wstring& path, uint64_t& free_bytes, uint64_t& total_bytes) {
  if (path.empty()) return false;
  // A folder that is still to be created lies on the file system of its
  // nearest existing parent.
  fs::path probe(ToOsPath(path));
  std::error_code ec;
  while (!fs::exists(probe, ec) && probe.has_relative_path()) probe = probe.parent_path();
  struct statvfs info;
  if (statvfs(probe.c_str(), &info) != 0) return false;
  // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can fill.
  // Widening before the multiplication keeps the product in 64 bits. On failure neither output has
  // been touched.
  free_bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  total_bytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  return true;
}

std::wstring FormatSize(int64_t bytes) {
  if (bytes < 0) {
    // Keeps the low 32 bits: -1 gives "-1B", and so does -4294967297.
    return std::to_wstring(static_cast<int32_t>(static_cast<uint32_t>(bytes))) + L"B";
  }
  const char* unit = nullptr;
  double value = 0;
  // The limits are exclusive: 1048576000 bytes still read "1000.00MB", and one byte more gives
  // "0.98GB". The smaller units switch in the same way.
  if (bytes >= (int64_t{1} << 32) || bytes > 1048576000) {
    value = static_cast<double>(bytes) / 1073741824.0;
    unit = "GB";
  } else if (bytes > 1024000) {
    value = static_cast<double>(bytes) / 1048576.0;
    unit = "MB";
  } else if (bytes > 1000) {
    value = static_cast<double>(bytes) / 1024.0;
    unit = "KB";
  } else {
    return std::to_wstring(bytes) + L"B";
  }
  // to_chars rounds as printf's "%.2f" does, but never uses a locale's comma.
  std::array<char, 64> buffer{};
  // The largest int64_t is about 8589934592.00 GB, 13 characters, so 64 are ample. to_chars writes
  // no terminating NUL; result.ptr marks the end.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 2);
  return FromOsPath(std::string(buffer.data(), result.ptr)) + FromOsPath(unit);
}

std::vector<std::wstring> GetDriveLetters() {
  std::vector<std::wstring> drives;
  for (const MountEntry& mount : DriveMounts()) drives.push_back(FromOsPath(mount.mount_point));
  return drives;
}

std::wstring GetSystemDriveLetter() {
  const std::string mount = MountPointOf(DriveMounts(), "/usr/bin");
  return mount.empty() ? L"/" : FromOsPath(mount);
}

// The text must equal a mount point; a folder inside a drive gives kDriveUnknown.
DriveType GetDriveType(const std::wstring& mount_point) {
  const std::string wanted = ToOsPath(mount_point);
  for (const MountEntry& mount : DriveMounts()) {
    if (mount.mount_point == wanted) return TypeOfMount(mount);
  }
  return kDriveUnknown;
}

std::wstring ChooseLargetDisk(const std::vector<DiskProbe>& drives,
                              const std::wstring& system_drive,
                              std::vector<std::wstring>& debug_lines) {
  uint64_t best_free = 0;
  std::wstring best;
  for (const DiskProbe& drive : drives) {
    debug_lines.push_back(L"GetLargetDisk （" + drive.mount_point + L"）type : " +
                          std::to_wstring(static_cast<int>(drive.type)) + L" ");
    if (drive.type != kDriveFixed) continue;
    if (drive.free_known) {
      debug_lines.push_back(L"GetLargetDisk （" + drive.mount_point + L"）free : " +
                            FormatSize(static_cast<int64_t>(drive.free_bytes)));
      // Because best_free starts at 0, >= lets even a full fixed drive win over the fallback, and
      // a later drive wins a tie: 5, 9 and 9 GB free pick the third.
      if (drive.free_bytes >= best_free) {
        best_free = drive.free_bytes;
        best = drive.mount_point;
      }
    } else {
      debug_lines.push_back(L"Error!GetLargetDisk （" + drive.mount_point + L"）free failed!");
    }
    debug_lines.push_back(L"Current LargetDisk（" + best + L"）free : " +
                          FormatSize(static_cast<int64_t>(best_free)));
  }
  return best.empty() ? system_drive : best;
}

std::wstring GetLargetDisk() {
  std::vector<DiskProbe> drives;
  for (const MountEntry& mount : DriveMounts()) {
    DiskProbe probe;
    probe.mount_point = FromOsPath(mount.mount_point);
    probe.type = TypeOfMount(mount);
    // Space is asked for fixed drives only; statvfs on a network mount can block while its server
    // does not answer.
    if (probe.type == kDriveFixed) {
      uint64_t total = 0;
      probe.free_known = GetDiskSpace(probe.mount_point, probe.free_bytes, total);
    }
    drives.push_back(std::move(probe));
  }
  std::vector<std::wstring> lines;
  const std::wstring chosen = ChooseLargetDisk(drives, GetSystemDriveLetter(), lines);
  for (const std::wstring& line : lines) WriteDebugLine(line);
  return chosen;
}

bool ListDiskDevices() {
  std::error_code ec;
  std::vector<std::string> devices;
  for (const fs::directory_entry& entry : fs::directory_iterator("/sys/block", ec)) {
    devices.push_back(entry.path().string());
  }
  // A directory is read in no particular order, so sorting makes the printed numbers repeatable.
  std::sort(devices.begin(), devices.end());
  int index = 0;
  for (const std::string& device : devices) {
    const std::string flag = Trim(ReadWholeFile(device + "/removable"));
    if (!flag.empty()) printf("USB device %d: %s\n", index, flag.c_str());
    // Counts devices without a flag too, so a number is the position among all block devices and
    // the output may have gaps.
    ++index;
  }
  fflush(stdout);
  return true;
}

}  // namespace orvex::util
