/*
 * Deletes depth first: RemoveTree settles a missing path, a file or a link itself and hands a
 * folder's descriptor to EmptyFolder, which empties each subfolder by recursion before removing
 * it. The error code passes down the recursion and keeps the first failure, and the boolean
 * gathers whether anything failed. An entry that fails does not stop its siblings.
 */
#include "host/core/file/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace orvex::file {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

std::error_code LastError() { return {errno, std::generic_category()}; }

// Empties the folder open as `fd` (which this takes over).
bool EmptyFolder(int fd, std::error_code& ec) {
  // On success the stream owns fd and closes it; on failure fd is still open and is closed by
  // hand, after errno has been saved.
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    ec = LastError();
    ::close(fd);
    return false;
  }
  // Names first, then removal: removing while reading may skip entries.
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // start at zero.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) {
    ec = LastError();
    return false;
  }
  const int dfd = ::dirfd(dir.get());
  bool ok = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      if (!ec) ec = LastError();
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int child =
          ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        if (!ec) ec = LastError();
        ok = false;
        continue;
      }
      // The recursive call stands left of && so that it runs even after an earlier entry has
      // failed.
      ok = EmptyFolder(child, ec) && ok;
      if (::unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        if (!ec) ec = LastError();
        ok = false;
      }
    } else if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      if (!ec) ec = LastError();
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool RemoveTree(const std::string& path, std::error_code& ec) {
  ec.clear();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    ec = LastError();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) {
      ec = LastError();
      return false;
    }
    return true;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ec = LastError();
    return false;
  }
  const bool emptied = EmptyFolder(fd, ec);
  // Tried even after a failure inside; ec then keeps that earlier cause, not the "not empty" error
  // that follows from it.
  if (::rmdir(path.c_str()) != 0) {
    if (!ec) ec = LastError();
    return false;
  }
  return emptied;
}

}  // namespace orvex::file
