#include "host/core/network/download_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "host/core/file/file_paths.h"
#include "host/core/log/log.h"

namespace orvex::network {
namespace {

bool AnythingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The permission bits of the regular file at `path` (links followed), or -1.
int RegularFileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace

DownloadTarget::DownloadTarget(std::string path) : path_(std::move(path)) {}

DownloadTarget::~DownloadTarget() {
  if (prepared_ && !finished_) Finish(false);
}

bool DownloadTarget::Prepare() {
  const std::string folder = file::FolderOf(path_);
  if (!file::ForceDirectories(folder)) {
    OutputDebugErrorFmt("Can create dir %s", folder);
    return false;
  }
  const std::string backup = BackupPath();
  if (RegularFileMode(backup) >= 0) {
    // An interrupted download's backup: the copy to keep. The target beside
    // it is that download's partial file; the new transfer replaces it.
    if (file::FileExists(path_) && ::unlink(path_.c_str()) != 0) {
      OutputDebugErrorFmt("Can not rename %s", path_);
      return false;
    }
    hasBackup_ = true;
  } else if (file::FileExists(path_)) {
    // rename replaces an old backup in the same step.
    if (std::rename(path_.c_str(), backup.c_str()) != 0 || AnythingAt(path_)) {
      OutputDebugErrorFmt("Can not rename %s", path_);
      return false;
    }
    hasBackup_ = true;
  }
  if (hasBackup_) mode_ = RegularFileMode(backup);
  prepared_ = true;
  return true;
}

void DownloadTarget::Finish(bool success) {
  if (!prepared_ || finished_) return;
  finished_ = true;
  const std::string backup = BackupPath();
  if (success) {
    if (hasBackup_) ::unlink(backup.c_str());
    return;
  }
  // rename puts the earlier file back over whatever the download left.
  if (hasBackup_) {
    if (std::rename(backup.c_str(), path_.c_str()) != 0)
      OutputDebugErrorFmt("Can not rename %s", backup);
  } else {
    ::unlink(path_.c_str());
  }
}

}  // namespace orvex::network
