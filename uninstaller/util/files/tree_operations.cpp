#include "uninstaller/util/files/tree_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "uninstaller/util/files/listing.h"
#include "uninstaller/util/paths/os_path.h"

namespace orvex::util {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The path with trailing separators and "." components taken off, so that
// its last component names the entry itself: "link/" and "link/." would
// otherwise make the system resolve a symbolic link to its target folder.
// Empty when no entry is named: the root, or a last component "..", whose
// meaning depends on the links before it.
std::string EntryPath(std::string path) {
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == ".") return {};
    if (path.size() >= 2 && path.ends_with("/.")) {
      path.resize(path.size() - 1);
      continue;
    }
    break;
  }
  const size_t slash = path.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? path : std::string_view(path).substr(slash + 1);
  if (path == "/" || last == "..") return {};
  return path;
}

// A read-only folder (0555) of the caller's keeps its entries from being
// deleted; the owner may always give themselves the rights back, as a file
// manager's delete does. Changed through the open folder itself, so only the
// folder that was opened (never a link's target) is touched.
void MakeOwnerWritable(int folder_fd) {
  struct stat st {};
  if (::fstat(folder_fd, &st) != 0 || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(folder_fd, (st.st_mode & 07777) | S_IRWXU);
}

// Removes everything inside the open folder, depth first, without following
// a symbolic link: each folder is opened with O_NOFOLLOW relative to its
// parent, so a link swapped in meanwhile is removed, never entered.
bool EmptyFolder(int folder_fd) {
  const int list_fd = ::dup(folder_fd);
  if (list_fd < 0) return false;
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    ::close(list_fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  bool ok = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = ok && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int child = ::openat(folder_fd, name.c_str(), kFlags);
      // A folder its owner cannot read (0000, 0300) is opened after the
      // owner's rights are given back; AT_SYMLINK_NOFOLLOW keeps a link
      // swapped in meanwhile from passing the change to its target.
      if (child < 0 && errno == EACCES && st.st_uid == ::geteuid() &&
          ::fchmodat(folder_fd, name.c_str(), (st.st_mode & 07777) | S_IRWXU,
                     AT_SYMLINK_NOFOLLOW) == 0) {
        child = ::openat(folder_fd, name.c_str(), kFlags);
      }
      if (child < 0) {
        ok = false;
        continue;
      }
      MakeOwnerWritable(child);
      ok = EmptyFolder(child) && ok;
      ::close(child);
      ok = ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = ::unlinkat(folder_fd, name.c_str(), 0) == 0 && ok;
    }
  }
  return ok;
}

// Removes the entry the path names: a folder with its content, anything else
// (a symbolic link included) by itself. The decision is taken on the entry,
// not on what a link points to.
bool RemoveEntry(const std::string& os_path) {
  const std::string path = EntryPath(os_path);
  if (path.empty()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  MakeOwnerWritable(fd);
  const bool emptied = EmptyFolder(fd);
  ::close(fd);
  return ::rmdir(path.c_str()) == 0 && emptied;
}

// A folder that is expected to be empty by now goes with rmdir, which leaves
// it (and anything that appeared in it) in place otherwise.
void RemoveEmptyFolder(const std::wstring& folder) { ::rmdir(ToOsPath(folder).c_str()); }

bool CopyEntry(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::copy(source, target,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing |
               fs::copy_options::copy_symlinks,
           ec);
  return !ec;
}

// Moves one entry to the given path: a folder onto an existing folder is
// merged into it; anything else is renamed over the target, or copied and
// deleted when the target lies on another file system.
bool MoveEntry(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const auto source_status = fs::symlink_status(source, ec);
  if (ec) return false;
  if (fs::is_directory(source_status) && fs::is_directory(fs::symlink_status(target, ec))) {
    bool ok = true;
    for (const fs::directory_entry& child : fs::directory_iterator(source, ec)) {
      ok = MoveEntry(child.path(), target / child.path().filename()) && ok;
    }
    if (ec) return false;
    return ok && fs::remove(source, ec);
  }
  fs::rename(source, target, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  if (!CopyEntry(source, target)) return false;
  return RemoveEntry(source.native());
}

// The name under which an entry lands in a target folder: its last component,
// ignoring trailing separators of the text.
fs::path EntryName(const std::wstring& path) {
  fs::path p(ToOsPath(path));
  if (!p.has_filename()) p = p.parent_path();
  return p.filename();
}

bool EnsureFolder(const std::wstring& folder) {
  CreateDirectoryTree(folder);
  return IsFolder(ToOsPath(folder));
}

}  // namespace

bool RemoveDirectoryTree(const std::wstring& path) {
  if (path.empty()) return false;
  return RemoveEntry(ToOsPath(path));
}

bool MoveDirectoryContents(const std::wstring& source, const std::wstring& target,
                           bool remove_source) {
  if (!EnsureFolder(target)) return false;
  if (IsDirectoryEmpty(source)) {
    if (remove_source) RemoveEmptyFolder(source);
    return true;
  }
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
  ListDirectory(source, folders, files);
  const fs::path target_folder(ToOsPath(target));
  bool ok = true;
  for (const auto* list : {&folders, &files}) {
    for (const std::wstring& entry : *list) {
      ok = MoveEntry(ToOsPath(entry), target_folder / EntryName(entry)) && ok;
    }
  }
  if (remove_source) RemoveEmptyFolder(source);
  return ok;
}

bool CopyDirectoryContents(const std::wstring& source, const std::wstring& target) {
  CreateDirectoryTree(target);
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
  if (!ListDirectory(source, folders, files)) return false;
  const fs::path target_folder(ToOsPath(target));
  bool ok = true;
  for (const auto* list : {&folders, &files}) {
    for (const std::wstring& entry : *list) {
      ok = CopyEntry(ToOsPath(entry), target_folder / EntryName(entry)) && ok;
    }
  }
  return ok;
}

bool MoveDirectory(const std::wstring& source, const std::wstring& target) {
  if (source.empty() || !IsFolder(ToOsPath(source))) return false;
  if (!EnsureFolder(target)) return false;
  return MoveEntry(ToOsPath(source), fs::path(ToOsPath(target)) / EntryName(source));
}

int CreateDirectoryTree(const std::wstring& folder) {
  if (folder.empty()) return ENOENT;
  const fs::path path(ToOsPath(folder));
  std::error_code ec;
  if (fs::exists(path, ec)) return EEXIST;
  const bool created = fs::create_directories(path, ec);
  if (ec) return ec.value();
  return created ? 0 : EEXIST;
}

}  // namespace orvex::util
