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
  if (file::FileExists(path_)) {
    const std::string backup = BackupPath();
    // rename replaces an old backup in the same step.
    if (std::rename(path_.c_str(), backup.c_str()) != 0 || AnythingAt(path_)) {
      OutputDebugErrorFmt("Can not rename %s", path_);
      return false;
    }
    hasBackup_ = true;
  }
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
