#include "host/framework/browser/web_process_recovery.h"

#include <exception>

#include "host/core/browser/crash_page.h"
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
    // A page of its own in a fresh process, so the window says what happened
    // instead of staying blank. It is based at the page's address, so its
    // origin may load that page again (an error page's opaque origin may not
    // open package addresses); the reload count starts over once the span
    // has passed.
    const std::string html = WebProcessGoneHtml(ReasonText(reason), page);
    webkit_web_view_load_html(FView, html.c_str(), page.empty() ? nullptr : page.c_str());
    return;
  }
  FReloads.push_back(now);
  WriteLog("Web process " + std::string(ReasonText(reason)) + ", reloading : " + page);
  webkit_web_view_reload(FView);
}

}  // namespace orvex
