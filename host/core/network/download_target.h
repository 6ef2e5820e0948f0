#pragma once
// The target file of one download and its "~" backup. While the download
// runs, an earlier file at the target is kept under the target path + "~";
// afterwards exactly one file is left: the new one after success, the
// earlier one (renamed back, so byte for byte) after a failure, or none
// after a failure without an earlier file.
//
// A "~" file that is already there when a download starts is what an
// interrupted download left behind: the good copy, while the target is
// whatever the interrupted transfer had written. That backup is kept as it
// is and the target is given up, so a second failure cannot replace the
// only good copy with a partial file.
#include <sys/types.h>

#include <string>

namespace orvex::network {

class DownloadTarget {
 public:
  explicit DownloadTarget(std::string path);
  // Ends as a failure when Finish was not called (an error on the way).
  ~DownloadTarget();
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  // Creates missing folders ("Can create dir %s" when that fails) and moves
  // an earlier file to the backup ("Can not rename %s" when the target is
  // still there), or, with a backup already in place, removes the target
  // the interrupted download left. False when the download must not start;
  // nothing has changed then.
  bool Prepare();
  // Puts things in their final state (see above).
  void Finish(bool success);

  const std::string& Path() const { return path_; }
  std::string BackupPath() const { return path_ + "~"; }
  bool HasBackup() const { return hasBackup_; }
  // The permission bits the new file is created with: the earlier file's,
  // so a private file stays private; -1 without an earlier file (the
  // usual 0666 less the umask).
  int CreateMode() const { return mode_; }

 private:
  std::string path_;
  bool prepared_ = false;
  bool finished_ = false;
  bool hasBackup_ = false;
  int mode_ = -1;
};

}  // namespace orvex::network
