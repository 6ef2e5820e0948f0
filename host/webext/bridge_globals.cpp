/*
 * Installs the bridge's members on one frame's global object as script functions and accessors.
 * DefineBridgeGlobals hands each MemberInfo to a FrameDefiner, which makes function objects whose
 * private data is a heap-allocated BoundMember. When script calls one, CallBound reads that record
 * back and passes it to the forwarder it names, so no lookup by name is needed here. The record
 * belongs to the function object and goes when the engine finalizes it.
 */
#include "host/webext/bridge_globals.h"

#include "host/wire/protocol.h"

namespace orvex::webext {
namespace {

// Owns one JSStringRef; a copy would release the same string twice, so copying is off. As a
// temporary it lasts until the end of the full expression, long enough for the call it is passed
// to.
class ScriptName {
 public:
  explicit ScriptName(const char* utf8) : s_(JSStringCreateWithUTF8CString(utf8)) {}
  ~ScriptName() { JSStringRelease(s_); }
  ScriptName(const ScriptName&) = delete;
  ScriptName& operator=(const ScriptName&) = delete;
  JSStringRef get() const { return s_; }

 private:
  JSStringRef s_;
};

JSValueRef CallBound(JSContextRef context, JSObjectRef function, JSObjectRef, size_t argc,
                     const JSValueRef argv[], JSValueRef*) {
  const auto* bound = static_cast<const BoundMember*>(JSObjectGetPrivate(function));
  if (bound == nullptr) return JSValueMakeUndefined(context);
  try {
    return bound->forward(context, *bound, argc, argv);
  } catch (...) {
    // Nothing may unwind into the engine; a call that failed this way
    // answers null like any other failed call.
    return JSValueMakeNull(context);
  }
}

// Deleting the record also drops its share of the FrameDocument, which therefore lives as long as
// any function bound to it.
void FinalizeBound(JSObjectRef object) {
  delete static_cast<BoundMember*>(JSObjectGetPrivate(object));
}

JSClassRef BoundClass() {
  static const JSClassRef kClass = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Function";
    definition.callAsFunction = CallBound;
    definition.finalize = FinalizeBound;
    return JSClassCreate(&definition);
  }();
  return kClass;
}

// Answers null when the property is missing or is no object, since undefined and null do not
// convert; exceptions are dropped.
JSObjectRef PropertyObject(JSContextRef context, JSObjectRef object, const char* name) {
  ScriptName key(name);
  JSValueRef value = JSObjectGetProperty(context, object, key.get(), nullptr);
  return value ? JSValueToObject(context, value, nullptr) : nullptr;
}

// Its engine references are not protected from collection, so an instance belongs on the stack,
// where the collector finds them.
class FrameDefiner {
 public:
  FrameDefiner(JSGlobalContextRef context, uint64_t page,
               std::shared_ptr<const FrameDocument> document, CallForwarder forward)
      : context_(context),
        global_(JSContextGetGlobalObject(context)),
        page_(page),
        document_(std::move(document)),
        forward_(forward) {
    JSObjectRef function = PropertyObject(context_, global_, "Function");
    functionPrototype_ =
        function ? JSObjectGetProperty(context_, function, ScriptName("prototype").get(), nullptr)
                 : nullptr;
    JSObjectRef object = PropertyObject(context_, global_, "Object");
    defineProperty_ = object ? PropertyObject(context_, object, "defineProperty") : nullptr;
  }

  void Define(const MemberInfo& member) {
    ScriptName name(member.name.c_str());
    // The function flag wins: a member with both the function and getter flags becomes a plain
    // function only.
    if (member.flags & bridge::kMemberFunction) {
      JSObjectRef fn = MakeFunction(member, bridge::CallKind::Function, name.get());
      JSObjectSetProperty(context_, global_, name.get(), fn, kJSPropertyAttributeNone, nullptr);
    } else if ((member.flags & (bridge::kMemberGetter | bridge::kMemberSetter)) &&
               defineProperty_) {
      // A half that is not flagged stays out of the descriptor. With the getter flag alone it is
      // {get, configurable: true}, so an assignment is ignored, or throws in strict mode.
      JSObjectRef descriptor = JSObjectMake(context_, nullptr, nullptr);
      if (member.flags & bridge::kMemberGetter)
        SetField(descriptor, "get", MakeFunction(member, bridge::CallKind::Getter, name.get()));
      if (member.flags & bridge::kMemberSetter)
        SetField(descriptor, "set", MakeFunction(member, bridge::CallKind::Setter, name.get()));
      SetField(descriptor, "configurable", JSValueMakeBoolean(context_, true));
      const JSValueRef args[] = {global_, JSValueMakeString(context_, name.get()), descriptor};
      JSObjectCallAsFunction(context_, defineProperty_, nullptr, 3, args, nullptr);
    }
  }

 private:
  JSObjectRef MakeFunction(const MemberInfo& member, bridge::CallKind kind, JSStringRef name) {
    // The record keeps a pointer into the caller's vector, so that vector must not reallocate
    // while the function exists.
    JSObjectRef fn = JSObjectMake(context_, BoundClass(),
                                  new BoundMember{&member, page_, document_, kind, forward_});
    // The name goes on before the prototype: Function.prototype's own
    // read-only "name" would otherwise refuse it.
    JSObjectSetProperty(context_, fn, ScriptName("name").get(), JSValueMakeString(context_, name),
                        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
    // This is what gives the function call, apply and bind from the frame's own
    // Function.prototype.
    if (functionPrototype_) JSObjectSetPrototype(context_, fn, functionPrototype_);
    return fn;
  }

  void SetField(JSObjectRef object, const char* field, JSValueRef value) {
    JSObjectSetProperty(context_, object, ScriptName(field).get(), value, kJSPropertyAttributeNone,
                        nullptr);
  }

  JSGlobalContextRef context_;
  JSObjectRef global_;
  uint64_t page_;
  std::shared_ptr<const FrameDocument> document_;
  CallForwarder forward_;
  JSValueRef functionPrototype_ = nullptr;
  JSObjectRef defineProperty_ = nullptr;
};

}  // namespace

void DefineBridgeGlobals(JSGlobalContextRef context, const std::vector<MemberInfo>& members,
                         uint64_t page, std::shared_ptr<const FrameDocument> document,
                         CallForwarder forward) {
  FrameDefiner definer(context, page, std::move(document), forward);
  for (const MemberInfo& member : members) definer.Define(member);
}

}  // namespace orvex::webext
