#pragma once
// The bridge inside one web process: defines the globals in every trusted
// frame and forwards each call to the host, blocking until the answer comes.
// Holds nothing of the product; everything it knows came in the start-up data.
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>
#include <vector>

#include "host/webext/bridge_globals.h"
#include "host/wire/client_connection.h"
#include "host/wire/trust.h"

namespace orvex::webext {

class BridgeExtension {
 public:
  // Reads the start-up data, connects and says hello. Returns null (and the
  // process gets no bridge) when anything is missing.
  static std::unique_ptr<BridgeExtension> Create(WebKitWebExtension* extension, GVariant* userData);
  ~BridgeExtension();

  // Runs a script the host sent, in the page's main frame.
  void RunScript(uint64_t page, std::string_view script);
  bridge::ClientConnection& Connection() { return *connection_; }
  // After a call: frames that came along with its reply still need handling.
  void ScheduleBufferedInput();

 private:
  BridgeExtension() = default;
  void SendPageEvent(bridge::FrameType type, uint64_t page);
  static JSValueRef ForwardCall(JSContextRef context, const BoundMember& bound, size_t argc,
                                const JSValueRef argv[]);

  static void OnPageCreated(WebKitWebExtension* extension, WebKitWebPage* page, gpointer self);
  static void OnPageGone(gpointer pageId, GObject* page);
  static void OnDocumentLoaded(WebKitWebPage* page, gpointer self);
  static void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page,
                                    WebKitFrame* frame, gpointer self);
  static gboolean OnSocketReadable(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnBufferedInput(gpointer self);

  WebKitWebExtension* extension_ = nullptr;
  std::unique_ptr<bridge::ClientConnection> connection_;
  bridge::TrustPolicy policy_;
  std::vector<MemberInfo> members_;
  guint watch_ = 0;
  guint bufferedIdle_ = 0;
};

}  // namespace orvex::webext
