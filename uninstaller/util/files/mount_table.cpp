/*
 * Turns mount table text into entries and answers questions about them without touching the system
 * itself. ParseMountInfo splits each line into fields, checks their layout and decodes the escaped
 * ones. Its entries then feed SelectDriveMounts, which keeps one mount per real device, or
 * MountPointOf, which finds the mount holding a path. Whether a mount point is a folder is left to
 * the caller's callback.
 */
#include "uninstaller/util/files/mount_table.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

namespace orvex::util {

namespace {

// The fields are views into the line, so they hold only as long as its text. Runs of spaces yield
// no empty fields.
std::vector<std::string_view> SplitSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string DecodeOctal(std::string_view field) {
  const auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash not followed by three octal digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) &&
        is_octal(field[i + 2]) && is_octal(field[i + 3])) {
      // For "\040" this gives 0 << 6 | 4 << 3 | 0 = 32, a space.
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                               (field[i + 3] - '0'));
      // Skips the three digits; the loop's own step passes the backslash.
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

bool ParseNumber(std::string_view text, unsigned& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "8x" stops early, and empty or too large text sets an error.
  return ec == std::errc() && end == text.data() + text.size();
}

bool IsUnder(const std::string& path, const std::string& mount_point) {
  // The root needs its own case, because the test below would look for a "/" right after the first
  // one and refuse "/home".
  if (mount_point == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix must be "/", so "/data" holds "/data/x" but not "/database".
  return path.compare(0, mount_point.size(), mount_point) == 0 &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> f = SplitSpaces(text.substr(start, end - start));
    // Advanced before the checks, since each continue below would otherwise read the same line
    // again.
    start = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    // In "25 1 8:2 / /data rw - ext4 /dev/sdb1 rw" the dash is field 6, the earliest place
    // allowed, as optional fields may push it further. Type and source must follow it. Lines of
    // another shape are skipped.
    if (f.size() < 6 || dash == f.end() || dash < f.begin() + 6 || f.end() - dash < 3) continue;
    MountEntry entry;
    const std::string_view dev = f[2];
    const size_t colon = dev.find(':');
    if (colon == std::string_view::npos) continue;
    if (!ParseNumber(dev.substr(0, colon), entry.major) ||
        !ParseNumber(dev.substr(colon + 1), entry.minor)) {
      continue;
    }
    // Decoding comes after splitting, so an escaped space in a path cannot break the field in two.
    entry.root = DecodeOctal(f[3]);
    entry.mount_point = DecodeOctal(f[4]);
    entry.fs_type = std::string(dash[1]);
    entry.source = DecodeOctal(dash[2]);
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

bool IsPseudoFileSystem(std::string_view fs_type) {
  static const std::set<std::string_view> kPseudo = {
      "autofs",      "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",
      "debugfs",     "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",
      "mqueue",      "nsfs",        "proc",     "pstore",   "ramfs",   "rpc_pipefs",
      "securityfs",  "selinuxfs",   "sysfs",    "tmpfs",    "tracefs", "fuse.gvfsd-fuse",
      "fuse.portal", "fuse.lxcfs",  "nfsd",     "rootfs"};
  return kPseudo.count(fs_type) != 0;
}

std::vector<MountEntry> SelectDriveMounts(
    const std::vector<MountEntry>& mounts,
    const std::function<bool(const std::string&)>& is_folder) {
  std::vector<MountEntry> drives;
  std::set<std::pair<unsigned, unsigned>> seen;
  for (const MountEntry& mount : mounts) {
    if (IsPseudoFileSystem(mount.fs_type) || !is_folder(mount.mount_point)) continue;
    // A device mounted in several places is kept once, at its first accepted mount in table order.
    // The filter above runs first, so a rejected mount does not use up its device number.
    if (!seen.insert({mount.major, mount.minor}).second) continue;
    drives.push_back(mount);
  }
  std::sort(drives.begin(), drives.end(),
            [](const MountEntry& a, const MountEntry& b) { return a.mount_point < b.mount_point; });
  return drives;
}

std::string MountPointOf(const std::vector<MountEntry>& mounts, const std::string& path) {
  std::string best;
  for (const MountEntry& mount : mounts) {
    // The longest match wins: with "/" and "/home" mounted, "/home/u" gives "/home". Among equal
    // mount points the first stays, and no match leaves the result empty.
    if (IsUnder(path, mount.mount_point) && mount.mount_point.size() > best.size()) {
      best = mount.mount_point;
    }
  }
  return best;
}

}  // namespace orvex::util
