#include "uninstaller/util/process/singleton_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

// The folder for root's locks: below /run, which only root may change. A
// root process must not lock a file in a folder others can write (the
// session user's runtime folder that sudo passes on, the temporary folder):
// anyone could take the name first and hold the lock, or plant a link.
constexpr char kRootLockFolder[] = "/run/orvex";

bool OnlyRootMayChange(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string RootLockFolder() {
  ::mkdir(kRootLockFolder, 0755);
  return OnlyRootMayChange("/run") && OnlyRootMayChange(kRootLockFolder) ? kRootLockFolder : "";
}

std::string LockFolder() {
  if (::geteuid() == 0) return RootLockFolder();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return runtime;
  std::error_code ec;
  const auto temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : temp.string();
}

std::string LockFileName(const std::wstring& name) {
  std::string file = WideToAnsi(name);
  for (char& c : file) {
    if (c == '/') c = '_';
  }
  return file + ".lock";
}

// Opens the lock file without following a link planted in a shared folder; a
// file another user made can still be locked for reading.
int OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The held locks live as long as the process; nobody else sees them.
void KeepUntilExit(int fd) {
  static std::mutex guard;
  static auto* held = new std::vector<int>;
  std::lock_guard lock(guard);
  held->push_back(fd);
}

}  // namespace

int CreateSingletonMutex(const std::wstring& name) {
  try {
    if (name.empty() || name.front() == L'\0') return 0;
    const std::string folder = LockFolder();
    if (folder.empty()) return 1;
    const std::string path = folder + "/" + LockFileName(name);
    const int fd = OpenLockFile(path);
    if (fd < 0) return 1;
    int rc;
    do {
      rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      KeepUntilExit(fd);
      return 0;
    }
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? 2 : 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace orvex::util
