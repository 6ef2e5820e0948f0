#include "uninstaller/util/files/tree_operations.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "uninstaller/util/files/listing.h"
#include "uninstaller/util/paths/os_path.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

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
  fs::remove_all(source, ec);
  return !ec;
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
  const fs::path target(ToOsPath(path));
  if (!Exists(target)) return false;
  std::error_code ec;
  fs::remove_all(target, ec);
  return !ec;
}

bool MoveDirectoryContents(const std::wstring& source, const std::wstring& target,
                           bool remove_source) {
  if (!EnsureFolder(target)) return false;
  if (IsDirectoryEmpty(source)) {
    if (remove_source) RemoveDirectoryTree(source);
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
  if (remove_source && IsDirectoryEmpty(source)) RemoveDirectoryTree(source);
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
