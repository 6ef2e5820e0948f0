/*
 * Puts the host's members into the script globals of frames the policy accepts and turns each use
 * of one into a call over a Unix socket. Create unpacks the start-up data, connects, says hello
 * and only then hooks the socket and the WebKit signals. When a frame's window object is cleared,
 * DefineGlobals installs functions and accessors whose callbacks all go through Forward, which
 * sends the arguments and converts the reply. Scripts from the host come the other way, through
 * the connection into RunScript. The script callbacks find the connection through g_bridge and
 * answer null when it is unset.
 */
#include "host/framework/webext/bridge_extension.h"

#include <glib-unix.h>

#include "host/framework/webext/extension_data.h"
#include "host/framework/webext/webkit_compat.h"

namespace orvex::webext {
namespace {

using bridge::CallKind;
using bridge::ValueKind;
using bridge::ValueView;

BridgeExtension* g_bridge = nullptr;  // the one bridge of this process

// What one global of one frame forwards: the member and the page it lives in.
struct FrameMember {
  // Points into the bridge's members_, which Create fills before any signal is connected; growing
  // that vector later would leave installed globals with dangling pointers.
  const MemberInfo* member;
  uint64_t page;
};

void DeleteFrameMember(gpointer data) { delete static_cast<FrameMember*>(data); }

void PutJson(std::string& out, JSCContext* context, JSCValue* value, ValueKind kind) {
  char* json = jsc_value_to_json(value, 0);
  if (json == nullptr) {
    // Not representable (a cycle, for example): the host sees an empty one.
    if (context) jsc_context_clear_exception(context);
    // The kind is kept, so a cyclic array arrives as [] and a cyclic object as {}.
    bridge::PutValue(out, ValueView{kind, 0, false, kind == ValueKind::Array ? "[]" : "{}"});
    return;
  }
  bridge::PutValue(out, ValueView{kind, 0, false, json});
  g_free(json);
}

// One argument as a tagged value. Functions are not carried.
void PutArgument(std::string& out, JSCContext* context, JSCValue* value) {
  if (jsc_value_is_number(value)) {
    bridge::PutValue(out, ValueView{ValueKind::Number, jsc_value_to_double(value), false, {}});
  } else if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    bridge::PutValue(out, ValueView{ValueKind::String, 0, false, text ? text : ""});
    g_free(text);
  } else if (jsc_value_is_boolean(value)) {
    bridge::PutValue(out, ValueView{ValueKind::Boolean, 0, jsc_value_to_boolean(value) != FALSE, {}});
  } else if (jsc_value_is_null(value)) {
    bridge::PutValue(out, ValueView{ValueKind::Null, 0, false, {}});
  } else if (jsc_value_is_function(value) || jsc_value_is_undefined(value)) {
    // Arrays and functions are objects too, so both are tested before the object case. A function
    // still writes an undefined value, which keeps later arguments in place and the announced
    // count right.
    bridge::PutValue(out, ValueView{});
  } else if (jsc_value_is_array(value)) {
    PutJson(out, context, value, ValueKind::Array);
  } else if (jsc_value_is_object(value)) {
    PutJson(out, context, value, ValueKind::Object);
  } else {
    bridge::PutValue(out, ValueView{});
  }
}

JSCValue* ToScript(JSCContext* context, const ValueView& v) {
  switch (v.kind) {
    case ValueKind::Undefined: return jsc_value_new_undefined(context);
    case ValueKind::Null: return jsc_value_new_null(context);
    case ValueKind::Number: return jsc_value_new_number(context, v.number);
    case ValueKind::Boolean: return jsc_value_new_boolean(context, v.boolean);
    case ValueKind::String: {
      // The bytes are borrowed, not copied, and carry their length, so a string with a zero byte
      // inside is not cut there.
      GBytes* bytes = g_bytes_new_static(v.text.data(), v.text.size());
      JSCValue* s = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
      return s;
    }
    case ValueKind::Object:
    case ValueKind::Array: {
      const std::string json(v.text);
      JSCValue* parsed = jsc_value_new_from_json(context, json.c_str());
      // Text that does not parse reaches the page as null.
      return parsed ? parsed : jsc_value_new_null(context);
    }
  }
  return jsc_value_new_undefined(context);
}

JSCValue* Forward(const FrameMember* fm, CallKind kind, JSCValue* const* args, guint argc) {
  JSCContext* context = jsc_context_get_current();
  if (g_bridge == nullptr || context == nullptr) return context ? jsc_value_new_null(context) : nullptr;
  bridge::ClientConnection& connection = g_bridge->Connection();
  // The wire count has 16 bits: a call with 70000 arguments sends the first 65535. The loop runs
  // to the same count, so header and values agree.
  const auto count = static_cast<uint16_t>(argc > 0xFFFF ? 0xFFFF : argc);
  const auto call = connection.BeginCall(fm->page, kind, fm->member->name, count);
  for (uint16_t i = 0; i < count; ++i) PutArgument(*call.out, context, args[i]);
  ValueView reply;
  JSCValue* result = connection.FinishCall(call, reply) ? ToScript(context, reply) : jsc_value_new_null(context);
  // Input already read into the buffer no longer makes the socket readable, so the watch would not
  // fire for it. The outermost call, at depth 0, has an idle callback handle it; nested calls
  // leave it alone.
  if (call.depth == 0 && connection.HasBufferedInput()) g_bridge->ScheduleBufferedInput();
  return result;
}

JSCValue* OnFunction(GPtrArray* args, gpointer data) {
  return Forward(static_cast<FrameMember*>(data), CallKind::Function, reinterpret_cast<JSCValue* const*>(args->pdata),
                 args->len);
}

JSCValue* OnGetter(gpointer data) { return Forward(static_cast<FrameMember*>(data), CallKind::Getter, nullptr, 0); }

void OnSetter(JSCValue* value, gpointer data) {
  // An assignment has no use for the host's answer, so the reference Forward returns is dropped
  // here.
  JSCValue* result = Forward(static_cast<FrameMember*>(data), CallKind::Setter, &value, 1);
  if (result) g_object_unref(result);
}

}  // namespace

std::unique_ptr<BridgeExtension> BridgeExtension::Create(WebKitWebExtension* extension, GVariant* userData) {
  if (userData == nullptr || !g_variant_is_of_type(userData, G_VARIANT_TYPE(kStartupDataType))) return nullptr;
  guint32 version = 0;
  const char* socketPath = nullptr;
  const char* token = nullptr;
  const char* scheme = nullptr;
  GVariantIter* origins = nullptr;
  GVariantIter* members = nullptr;
  // The & formats lend strings that live inside userData and are not freed; the two iterators are
  // allocated and must be.
  g_variant_get(userData, "(u&s&s&sasa(syi))", &version, &socketPath, &token, &scheme, &origins, &members);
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
  // Checked after both iterators are freed, so giving up here leaks neither.
  if (version != bridge::kProtocolVersion) return nullptr;

  const int fd = bridge::ClientConnection::ConnectUnix(socketPath);
  if (fd < 0) return nullptr;
  self->connection_ = std::make_unique<bridge::ClientConnection>(
      fd, [raw = self.get()](uint64_t page, std::string_view script) { raw->RunScript(page, script); });
  // Sent before the signals are connected, so no page event can go out ahead of the hello.
  if (!self->connection_->SendHello(token)) return nullptr;
  self->extension_ = extension;
  g_bridge = self.get();
  self->watch_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnSocketReadable,
                               self.get());
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), self.get());
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   self.get());
  return self;
}

BridgeExtension::~BridgeExtension() {
  if (watch_) g_source_remove(watch_);
  if (bufferedIdle_) g_source_remove(bufferedIdle_);
  // Create also destroys bridges it gives up on before publishing them; the comparison keeps such
  // a one from clearing another's pointer.
  if (g_bridge == this) g_bridge = nullptr;
}

void BridgeExtension::OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer self) {
  const guint64 id = webkit_web_page_get_id(page);
  static_cast<BridgeExtension*>(self)->connection_->SendPageEvent(bridge::FrameType::PageAttached, id);
  // Passes the id as the pointer value itself: the page is already being disposed when OnPageGone
  // runs, and there is nothing to free.
  g_object_weak_ref(G_OBJECT(page), OnPageGone, GSIZE_TO_POINTER(id));
}

void BridgeExtension::OnPageGone(gpointer pageId, GObject*) {
  // Goes through g_bridge because a page can outlive the bridge.
  if (g_bridge) g_bridge->connection_->SendPageEvent(bridge::FrameType::PageDetached, GPOINTER_TO_SIZE(pageId));
}

void BridgeExtension::OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                                            gpointer self) {
  auto* bridge = static_cast<BridgeExtension*>(self);
  // Each frame is judged by its own address: a remote page inside a trusted
  // one gets nothing.
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr || !bridge::IsTrustedUri(uri, bridge->policy_)) return;
  bridge->DefineGlobals(page, frame);
}

void BridgeExtension::DefineGlobals(WebKitWebPage* page, WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* global = jsc_context_get_global_object(context);
  const guint64 pageId = webkit_web_page_get_id(page);
  // Must stay a reference: the address of m is stored in each FrameMember.
  for (const MemberInfo& m : members_) {
    // The function flag wins over the accessor flags: 3 defines a function, 2 a getter alone, 6 a
    // getter and a setter.
    if (m.flags & kMemberFunction) {
      JSCValue* fn = jsc_value_new_function_variadic(context, m.name.c_str(), G_CALLBACK(OnFunction),
                                                     new FrameMember{&m, pageId}, DeleteFrameMember, JSC_TYPE_VALUE);
      jsc_value_object_set_property(global, m.name.c_str(), fn);
      g_object_unref(fn);
    } else if (m.flags & (kMemberGetter | kMemberSetter)) {
      jsc_value_object_define_property_accessor(
          global, m.name.c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE, JSC_TYPE_VALUE,
          (m.flags & kMemberGetter) ? G_CALLBACK(OnGetter) : nullptr,
          (m.flags & kMemberSetter) ? G_CALLBACK(OnSetter) : nullptr, new FrameMember{&m, pageId}, DeleteFrameMember);
    }
  }
  g_object_unref(global);
  g_object_unref(context);
}

void BridgeExtension::RunScript(uint64_t page, std::string_view script) {
  WebKitWebPage* webPage = webkit_web_extension_get_page(extension_, page);
  // The page may have closed before its script arrived; the script is then dropped.
  if (webPage == nullptr) return;
  JSCContext* context = webkit_frame_get_js_context(MainFrameOf(webPage));
  JSCValue* result = jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  if (result) g_object_unref(result);
  // Like any script the host runs, an error in it ends that script only.
  if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
  g_object_unref(context);
}

void BridgeExtension::ScheduleBufferedInput() {
  // Calls made before the idle callback runs share the one already scheduled.
  if (bufferedIdle_ == 0) bufferedIdle_ = g_idle_add(OnBufferedInput, this);
}

gboolean BridgeExtension::OnBufferedInput(gpointer self) {
  auto* bridge = static_cast<BridgeExtension*>(self);
  // Cleared first, because scripts run by the input may make calls that need to schedule another
  // round.
  bridge->bufferedIdle_ = 0;
  bridge->connection_->ProcessIdleInput();
  return G_SOURCE_REMOVE;
}

gboolean BridgeExtension::OnSocketReadable(gint, GIOCondition, gpointer self) {
  auto* bridge = static_cast<BridgeExtension*>(self);
  if (bridge->connection_->ProcessIdleInput()) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE destroys the source, so the id is forgotten here and the destructor
  // does not remove it again.
  bridge->watch_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace orvex::webext
