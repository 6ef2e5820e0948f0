/*
 * Takes the hold on the path before touching the disk, then prepares the target, transfers and
 * finishes, turning a standard exception from the transfer into a traced false.
 */
#include "host/core/network/do_download.h"

#include "host/core/log/log.h"
#include "host/core/network/download_target.h"
#include "host/core/network/target_locks.h"

namespace orvex::network {

bool DoDownloadFile(const std::string& url, const std::string& path,
                    const DownloadSettings& settings) {
  OutputDebugFmt("[DoDownloadFile] url:%s,localfile:%s", url, path);
  // Declared before the target and so destroyed after it, which keeps a rollback in the target's
  // destructor under the hold.
  TargetLocks::Hold hold(TargetLocks::Instance(), TargetLocks::KeyOf(path));
  DownloadTarget target(path);
  if (!target.Prepare()) return false;
  bool success = false;
  try {
    success = DownloadToFile(url, path, settings, target.CreateMode());
  } catch (const std::exception& e) {
    OutputDebugErrorEx("DownLoadFile", e);
  }
  OutputDebugFmt("Download > %s", success ? "True" : "False");
  target.Finish(success);
  return success;
}

}  // namespace orvex::network
