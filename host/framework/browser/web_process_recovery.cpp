#include "host/framework/browser/web_process_recovery.h"

#include <exception>

#include "host/core/log/log.h"

namespace orvex {
namespace {

const char* ReasonText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated by the host";
  }
  return "ended";
}

}  // namespace

WebProcessRecovery::WebProcessRecovery(WebKitWebView* view)
    : FView(WEBKIT_WEB_VIEW(g_object_ref(view))) {
  FHandler = g_signal_connect(FView, "web-process-terminated", G_CALLBACK(OnTerminated), this);
}

WebProcessRecovery::~WebProcessRecovery() {
  g_signal_handler_disconnect(FView, FHandler);
  g_object_unref(FView);
}

void WebProcessRecovery::OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                      gpointer self) {
  try {
    static_cast<WebProcessRecovery*>(self)->Recover(reason);
  } catch (const std::exception& e) {
    OutputDebugErrorEx("WebProcessRecovery", e);
  }
}

void WebProcessRecovery::Recover(WebKitWebProcessTerminationReason reason) {
  const char* uri = webkit_web_view_get_uri(FView);
  const std::string page = uri ? uri : "";
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    WriteLog("Web process " + std::string(ReasonText(reason)) + " : " + page);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  while (!FReloads.empty() && now - FReloads.front() > kSpan) FReloads.pop_front();
  if (static_cast<int>(FReloads.size()) >= kMaxReloads) {
    WriteLog("Web process " + std::string(ReasonText(reason)) + ", not reloaded again : " + page);
    return;
  }
  FReloads.push_back(now);
  WriteLog("Web process " + std::string(ReasonText(reason)) + ", reloading : " + page);
  webkit_web_view_reload(FView);
}

}  // namespace orvex
