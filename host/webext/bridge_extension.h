#pragma once
// The bridge inside one web process: defines the globals in every trusted
// frame and forwards each call to the host, blocking until the answer comes.
// Holds nothing of the product; everything it knows came in the start-up data.
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>
#include <unordered_map>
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

  // Runs a script the host sent, in the document it names (0: the page's
  // main frame) while that document is shown and trusted; otherwise drops it.
  void RunScript(uint64_t page, uint64_t document, std::string_view script);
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
  static void OnFrameGone(gpointer self, GObject* frame);
  // Records the document a frame now shows: a new id when it is trusted, none
  // otherwise. What the frame showed before is forgotten.
  std::shared_ptr<const FrameDocument> NewDocument(WebKitWebPage* page, WebKitFrame* frame,
                                                   const char* uri, bool trusted);
  WebKitFrame* FrameShowing(uint64_t page, uint64_t document) const;

  WebKitWebExtension* extension_ = nullptr;
  std::unique_ptr<bridge::ClientConnection> connection_;
  bridge::TrustPolicy policy_;
  std::vector<MemberInfo> members_;
  struct Shown {
    WebKitFrame* frame;
    uint64_t page;
  };
  std::unordered_map<uint64_t, Shown> documents_;  // trusted documents shown now
  struct FrameState {
    uint64_t document = 0;  // 0: an untrusted document
    uint64_t page = 0;
    uint64_t frameId = 0;
  };
  std::unordered_map<WebKitFrame*, FrameState> current_;
  uint64_t documentBase_ = 0;  // random, so ids differ across processes
  uint32_t documentCount_ = 0;
  guint watch_ = 0;
  guint bufferedIdle_ = 0;
};

}  // namespace orvex::webext
