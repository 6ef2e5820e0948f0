#include "host/webext/bridge_extension.h"

#include <glib-unix.h>

#include "host/webext/dropped_files_script.h"
#include "host/webext/host_hangup_watch.h"
#include "host/webext/script_values.h"
#include "host/webext/webkit_compat.h"
#include "host/wire/media_address.h"
#include "host/wire/protocol.h"

namespace orvex::webext {
namespace {

using bridge::CallKind;
using bridge::ValueView;

BridgeExtension* g_bridge = nullptr;  // the one bridge of this process

constexpr char kDroppedFilesPages[] = "orvex://app/";

// For the media source element (host/mediasrc), which GStreamer loads into
// this process when a page plays package media. Set once, before any page
// loads; kept for the life of the process.
void LeaveMediaEndpoint(const char* endpoint) {
  if (endpoint == nullptr || *endpoint == '\0') return;
  g_type_set_qdata(G_TYPE_OBJECT, g_quark_from_static_string(bridge::kMediaEndpointKey),
                   g_strdup(endpoint));
}

}  // namespace

std::unique_ptr<BridgeExtension> BridgeExtension::Create(WebKitWebExtension* extension,
                                                         GVariant* userData) {
  if (userData == nullptr ||
      !g_variant_is_of_type(userData, G_VARIANT_TYPE(bridge::kStartupDataType)))
    return nullptr;
  guint32 version = 0;
  const char* socketPath = nullptr;
  const char* token = nullptr;
  const char* scheme = nullptr;
  const char* mediaEndpoint = nullptr;
  GVariantIter* origins = nullptr;
  GVariantIter* members = nullptr;
  g_variant_get(userData, "(u&s&s&s&sasa(syi))", &version, &socketPath, &token, &scheme,
                &mediaEndpoint, &origins, &members);
  LeaveMediaEndpoint(mediaEndpoint);
  std::unique_ptr<BridgeExtension> self(new BridgeExtension());
  self->policy_.packageScheme = scheme;
  const char* origin = nullptr;
  while (g_variant_iter_next(origins, "&s", &origin)) self->policy_.origins.emplace_back(origin);
  g_variant_iter_free(origins);
  const char* name = nullptr;
  guint8 flags = 0;
  gint32 declared = 0;
  while (g_variant_iter_next(members, "(&syi)", &name, &flags, &declared))
    self->members_.push_back(MemberInfo{name, flags, declared});
  g_variant_iter_free(members);
  if (version != bridge::kProtocolVersion) return nullptr;

  const int fd = bridge::ClientConnection::ConnectUnix(socketPath);
  if (fd < 0) return nullptr;
  self->connection_ = std::make_unique<bridge::ClientConnection>(
      fd, [raw = self.get()](uint64_t page, uint64_t document, std::string_view script) {
        raw->RunScript(page, document, script);
      });
  self->documentBase_ = static_cast<uint64_t>(g_random_int()) << 32;
  if (!self->connection_->SendHello(token)) return nullptr;
  EndProcessWhenHostHangsUp(fd);
  self->extension_ = extension;
  g_bridge = self.get();
  self->watch_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               OnSocketReadable, self.get());
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), self.get());
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), self.get());
  return self;
}

BridgeExtension::~BridgeExtension() {
  if (watch_) g_source_remove(watch_);
  if (bufferedIdle_) g_source_remove(bufferedIdle_);
  if (g_bridge == this) g_bridge = nullptr;
}

void BridgeExtension::OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer self) {
  const guint64 id = webkit_web_page_get_id(page);
  static_cast<BridgeExtension*>(self)->SendPageEvent(bridge::FrameType::PageAttached, id);
  g_object_weak_ref(G_OBJECT(page), OnPageGone, GSIZE_TO_POINTER(id));
  g_signal_connect(page, "document-loaded", G_CALLBACK(OnDocumentLoaded), self);
}

void BridgeExtension::OnDocumentLoaded(WebKitWebPage* page, gpointer self) {
  // On the bridge connection the host learns of it before any call the page
  // makes afterwards (its load event, its timers), which the UI process's
  // own messages do not promise.
  static_cast<BridgeExtension*>(self)->SendPageEvent(bridge::FrameType::DocumentReady,
                                                     webkit_web_page_get_id(page));
}

void BridgeExtension::OnPageGone(gpointer pageId, GObject*) {
  if (g_bridge) g_bridge->SendPageEvent(bridge::FrameType::PageDetached, GPOINTER_TO_SIZE(pageId));
}

void BridgeExtension::SendPageEvent(bridge::FrameType type, uint64_t page) {
  connection_->SendPageEvent(type, page);
  // Scripts the host sent while the event went out are in the buffer now,
  // and the socket may not turn readable again for them.
  if (connection_->HasBufferedInput()) ScheduleBufferedInput();
}

void BridgeExtension::OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page,
                                            WebKitFrame* frame, gpointer self) {
  auto* bridge = static_cast<BridgeExtension*>(self);
  // Each frame is judged by its own address: a remote page inside a trusted
  // one gets nothing, and a page that replaced a trusted one gets nothing
  // the trusted one started.
  const char* uri = webkit_frame_get_uri(frame);
  const bool trusted = uri != nullptr && bridge::IsTrustedUri(uri, bridge->policy_);
  auto document = bridge->NewDocument(page, frame, uri, trusted);
  if (!trusted) return;
  DefineBridgeGlobals(GlobalContextOf(frame), bridge->members_, webkit_web_page_get_id(page),
                      std::move(document), ForwardCall);
  // Only package pages reach the package scheme's drop address.
  if (std::string_view(uri).rfind(kDroppedFilesPages, 0) == 0) {
    JSStringRef script = JSStringCreateWithUTF8CString(kDroppedFilesScript);
    JSEvaluateScript(GlobalContextOf(frame), script, nullptr, nullptr, 0, nullptr);
    JSStringRelease(script);
  }
}

std::shared_ptr<const FrameDocument> BridgeExtension::NewDocument(WebKitWebPage* page,
                                                                  WebKitFrame* frame,
                                                                  const char* uri, bool trusted) {
  auto [it, first] = current_.try_emplace(frame);
  if (first) g_object_weak_ref(G_OBJECT(frame), OnFrameGone, this);
  FrameState& state = it->second;
  if (state.document != 0) documents_.erase(state.document);
  state.document = 0;
  state.page = webkit_web_page_get_id(page);
  state.frameId = webkit_frame_get_id(frame);
  const bool main = webkit_frame_is_main_frame(frame) != FALSE;
  // The host hears of every document, trusted or not: it cannot tell
  // otherwise which frame of a page asked for a new window.
  connection_->SendFrameShown(state.page, state.frameId, main ? bridge::kFrameIsMain : 0,
                              uri ? uri : "");
  if (connection_->HasBufferedInput()) ScheduleBufferedInput();
  if (!trusted) return nullptr;
  auto document = std::make_shared<FrameDocument>();
  document->id = documentBase_ | ++documentCount_;
  document->mainFrame = main;
  document->uri = uri;
  state.document = document->id;
  documents_[document->id] = Shown{frame, state.page};
  return document;
}

void BridgeExtension::OnFrameGone(gpointer self, GObject* frame) {
  auto* bridge = static_cast<BridgeExtension*>(self);
  const auto it = bridge->current_.find(reinterpret_cast<WebKitFrame*>(frame));
  if (it == bridge->current_.end()) return;
  if (it->second.document != 0) bridge->documents_.erase(it->second.document);
  if (g_bridge == bridge)
    bridge->connection_->SendFrameShown(it->second.page, it->second.frameId, bridge::kFrameGone,
                                        "");
  bridge->current_.erase(it);
}

WebKitFrame* BridgeExtension::FrameShowing(uint64_t page, uint64_t document) const {
  if (document == 0) {
    WebKitWebPage* webPage = webkit_web_extension_get_page(extension_, page);
    WebKitFrame* main = webPage ? MainFrameOf(webPage) : nullptr;
    const auto it = current_.find(main);
    return it != current_.end() && it->second.document != 0 ? main : nullptr;
  }
  const auto shown = documents_.find(document);
  if (shown == documents_.end() || shown->second.page != page) return nullptr;
  const auto it = current_.find(shown->second.frame);
  return it != current_.end() && it->second.document == document ? shown->second.frame : nullptr;
}

JSValueRef BridgeExtension::ForwardCall(JSContextRef context, const BoundMember& bound, size_t argc,
                                        const JSValueRef argv[]) {
  if (g_bridge == nullptr) return JSValueMakeNull(context);
  bridge::ClientConnection& connection = g_bridge->Connection();
  // A getter takes nothing and a setter exactly its value, however the
  // accessor function was called.
  size_t count = argc > 0xFFFF ? 0xFFFF : argc;
  if (bound.kind == CallKind::Getter) count = 0;
  if (bound.kind == CallKind::Setter) count = 1;
  bridge::CallerFrameView caller;
  if (bound.document) {
    caller.document = bound.document->id;
    caller.mainFrame = bound.document->mainFrame;
    caller.uri = bound.document->uri;
  }
  const auto call = connection.BeginCall(bound.page, bound.kind, bound.member->name,
                                         static_cast<uint16_t>(count), caller);
  for (size_t i = 0; i < count; ++i) {
    if (i < argc) {
      PutScriptValue(*call.out, context, argv[i]);
    } else {
      bridge::PutValue(*call.out, ValueView{});
    }
  }
  ValueView reply;
  JSValueRef result = connection.FinishCall(call, reply) ? MakeScriptValue(context, reply)
                                                         : JSValueMakeNull(context);
  if (call.depth == 0 && connection.HasBufferedInput()) g_bridge->ScheduleBufferedInput();
  return result;
}

void BridgeExtension::RunScript(uint64_t page, uint64_t document, std::string_view script) {
  // Host script reaches only the trusted document it was meant for; one
  // that has been replaced, and any untrusted one, gets nothing.
  WebKitFrame* frame = FrameShowing(page, document);
  if (frame == nullptr) return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* result =
      jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  if (result) g_object_unref(result);
  // Like any script the host runs, an error in it ends that script only.
  if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
  g_object_unref(context);
}

void BridgeExtension::ScheduleBufferedInput() {
  if (bufferedIdle_ == 0) bufferedIdle_ = g_idle_add(OnBufferedInput, this);
}

gboolean BridgeExtension::OnBufferedInput(gpointer self) {
  auto* bridge = static_cast<BridgeExtension*>(self);
  bridge->bufferedIdle_ = 0;
  bridge->connection_->ProcessIdleInput();
  return G_SOURCE_REMOVE;
}

gboolean BridgeExtension::OnSocketReadable(gint, GIOCondition, gpointer self) {
  auto* bridge = static_cast<BridgeExtension*>(self);
  if (bridge->connection_->ProcessIdleInput()) return G_SOURCE_CONTINUE;
  bridge->watch_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace orvex::webext
