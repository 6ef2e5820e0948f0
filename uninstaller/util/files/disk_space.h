#pragma once
// Disk space and the "drives" of the system. On Linux a drive is the mount
// point of a real file system, so the functions that gave a drive letter give
// a mount point text instead ("/", "/home", "/media/usb" ...).
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::util {

// Free space available to the caller and total size of the file system that
// holds the path (its nearest existing folder when the path does not exist).
bool GetDiskSpace(const std::wstring& path, uint64_t& free_bytes, uint64_t& total_bytes);

// "123B", "0.98KB", "1000.00KB", "0.98MB", "1.50GB": the thresholds are
// 1000 bytes, 1000 KiB and 1000 MiB (or 4 GiB); a negative count shows its
// low 32 bits as a signed number. The decimal mark is always ".".
std::wstring FormatSize(int64_t bytes);

// Drive types as the system reports them.
enum DriveType : int {
  kDriveUnknown = 0,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
};

// The mount points of the real file systems, sorted.
std::vector<std::wstring> GetDriveLetters();
// The mount point that holds the system's programs folder (/usr/bin).
std::wstring GetSystemDriveLetter();
DriveType GetDriveType(const std::wstring& mount_point);

// The fixed drive with the most free space (the later one on a tie), else the
// system drive. Writes its debug lines to standard error.
std::wstring GetLargetDisk();

// The choice itself, over drives already examined; the debug lines are
// appended to the given list.
struct DiskProbe {
  std::wstring mount_point;
  DriveType type = kDriveUnknown;
  bool free_known = false;
  uint64_t free_bytes = 0;
};
std::wstring ChooseLargetDisk(const std::vector<DiskProbe>& drives,
                              const std::wstring& system_drive,
                              std::vector<std::wstring>& debug_lines);

// Prints "USB device %d: %s" for every block device with the content of its
// "removable" flag to standard output. Always true.
bool ListDiskDevices();

}  // namespace orvex::util
