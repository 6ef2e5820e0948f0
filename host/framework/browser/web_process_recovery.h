#pragma once
// Keeps a window alive when its web process dies: the loss is logged and the
// page reloaded, at most a few times in a short span so a page that kills its
// process at every load does not spin. Each view has its own web process, so
// the other windows never notice.
#include <chrono>
#include <deque>

#include <webkit2/webkit2.h>

namespace orvex {

class WebProcessRecovery {
 public:
  static constexpr int kMaxReloads = 3;
  static constexpr std::chrono::seconds kSpan{60};

  explicit WebProcessRecovery(WebKitWebView* view);
  ~WebProcessRecovery();
  WebProcessRecovery(const WebProcessRecovery&) = delete;
  WebProcessRecovery& operator=(const WebProcessRecovery&) = delete;

 private:
  static void OnTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                           gpointer self);
  void Recover(WebKitWebProcessTerminationReason reason);

  WebKitWebView* FView;  // a reference is held for the handler's lifetime
  gulong FHandler = 0;
  std::deque<std::chrono::steady_clock::time_point> FReloads;
};

}  // namespace orvex
