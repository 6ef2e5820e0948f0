#pragma once
// The mounted file systems, read from /proc/self/mountinfo. On Linux a "drive"
// of the library is the mount point of a real file system.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::util {

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;         // the part of the file system mounted here
  std::string mount_point;  // octal escapes (\040 ...) decoded
  std::string fs_type;
  std::string source;
};

std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Kernel interfaces, memory-backed and automount file systems: they hold no
// user data and are never offered as a drive.
bool IsPseudoFileSystem(std::string_view fs_type);

// The drives of a mount table: real file systems mounted on folders (a file
// bind-mounted on its own is not a drive), one mount point per file system
// (the first in the table, which was mounted first), sorted by path.
std::vector<MountEntry> SelectDriveMounts(const std::vector<MountEntry>& mounts,
                                          const std::function<bool(const std::string&)>& is_folder);

// The mount point of the table that holds the path: the longest mount point
// that is the path or one of its parent folders. Empty when none does.
std::string MountPointOf(const std::vector<MountEntry>& mounts, const std::string& path);

}  // namespace orvex::util
