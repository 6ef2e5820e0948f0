// NET: downloads and NET's own file operations. "Download" makes the calling
// page wait while the transfer runs on a thread, the main loop going on;
// "AsyncDownload" waits its turn in a small worker pool and tells the page
// through a posted callback.
#include "host/framework/ops/network.h"

#include "host/core/file/file_paths.h"
#include "host/core/file/replace_file.h"
#include "host/core/file/text_files.h"
#include "host/core/log/log.h"
#include "host/core/network/do_download.h"
#include "host/core/system/worker_pool.h"
#include "host/framework/bridge/busy_wait.h"
#include "host/framework/forms/post_script_callback.h"
#include "host/framework/forms/twke_application.h"

namespace orvex::ops {
namespace {

using bridge::CallContext;
using bridge::Value;

// The job of one "AsyncDownload", copied at the call and owned by its thread.
struct TDownloadJob {
  std::string LUrl;
  std::string LLocalFile;
  std::string LCallback;
  unsigned long LWnd = 0;
};

// The transfer runs on a thread of its own while the calling page waits
// and the main loop goes on: other windows paint and their pages call
// meanwhile, as during a dialog.
Value Download(CallContext& ctx) {
  const std::string url = ctx.ParamString(1), path = ctx.ParamString(2);
  const network::DownloadSettings settings = network::DownloadSettingsFromEnvironment();
  bool success = false;
  RunServingMainLoop([&] { success = network::DoDownloadFile(url, path, settings); },
                     [] { return TwkeApplication::Instance().Terminated(); });
  return Value::Bool(success);
}

void RunDownloadJob(const TDownloadJob& job) {
  bool success = false;
  try {
    success = network::DoDownloadFile(job.LUrl, job.LLocalFile,
                                      network::DownloadSettingsFromEnvironment());
  } catch (const std::exception& e) {
    OutputDebugErrorEx("DownLoadFile", e);
  }
  // The page is told whatever the outcome; it checks the file itself.
  try {
    PostScriptCallback(job.LWnd, success ? 1 : 0, job.LCallback, std::string());
  } catch (const std::exception& e) {
    OutputDebugErrorEx("AsyncDownload", e);
  }
}

// "AsyncDownload"'s jobs: eight at once, like a browser's connections to a
// server; the rest wait their turn. Never destroyed: a download still running
// when the program ends must not hold its exit.
system::WorkerPool& DownloadWorkers() {
  static auto* pool = new system::WorkerPool(8);
  return *pool;
}

Value AsyncDownload(CallContext& ctx) {
  TDownloadJob job;
  job.LUrl = ctx.ParamString(1);
  job.LLocalFile = ctx.ParamString(2);
  if (job.LUrl.empty() || job.LLocalFile.empty()) return Value::Bool(false);
  job.LCallback = ctx.ParamString(3);
  job.LWnd = ctx.CallerWindow();
  DownloadWorkers().Submit([job = std::move(job)] { RunDownloadJob(job); });
  return Value::Null();
}

Value DeleteFile(CallContext& ctx) { return Value::Bool(file::DeleteFileAt(ctx.ParamString(1))); }

Value CopyFile(CallContext& ctx) {
  int error = 0;
  return Value::Bool(
      file::CopyFileTo(ctx.ParamString(1), ctx.ParamString(2), ctx.ParamBool(3), error));
}

// A missing or unreadable file throws: the dispatcher answers null.
Value ReadFile(CallContext& ctx) {
  return Value::String(file::DecodeByByteOrderMark(file::ReadWholeFile(ctx.ParamString(1))));
}

Value WriteFile(CallContext& ctx) {
  try {
    file::ReplaceFileContents(ctx.ParamString(1), ctx.ParamString(2));
    return Value::Bool(true);
  } catch (const std::exception&) {
    return Value::Bool(false);
  }
}

}  // namespace

void AddNetworkOperations(bridge::Dispatcher& net) {
  net.Add("Download", Download);
  net.Add("AsyncDownload", AsyncDownload);
  net.Add("DeleteFile", DeleteFile);
  net.Add("CopyFile", CopyFile);
  net.Add("ReadFile", ReadFile);
  net.Add("WriteFile", WriteFile);
}

}  // namespace orvex::ops
