#include "host/webext/script_values.h"

#include "host/wire/frame_codec.h"
#include "host/wire/utf16.h"

namespace orvex::webext {
namespace {

using bridge::ValueKind;
using bridge::ValueView;

// Owns one JSStringRef.
class ScriptString {
 public:
  explicit ScriptString(JSStringRef s) : s_(s) {}
  ~ScriptString() {
    if (s_) JSStringRelease(s_);
  }
  ScriptString(const ScriptString&) = delete;
  ScriptString& operator=(const ScriptString&) = delete;
  JSStringRef get() const { return s_; }

 private:
  JSStringRef s_;
};

// Calls run on the web process's main thread only, so one scratch buffer of
// each kind serves every call without allocating again.
std::string& Utf8Scratch() {
  static std::string buffer;
  return buffer;
}

std::u16string& Utf16Scratch() {
  static std::u16string buffer;
  return buffer;
}

// The engine encodes UTF-8 straight from its 8-bit strings, without the
// UTF-16 copy that reading the characters would make, which matters on every
// call. It stops at a lone surrogate, though, so a text whose encoding does not
// account for every unit is converted again the lenient way (U+FFFD for the
// lone surrogate, as text from the page always gets). Long texts skip the
// engine's encoder, which wants room for three bytes a unit up front.
void ToUtf8(JSStringRef s, std::string& out) {
  constexpr size_t kDirectUnits = 64 * 1024;
  const size_t units = JSStringGetLength(s);
  if (units <= kDirectUnits) {
    out.resize(JSStringGetMaximumUTF8CStringSize(s));
    const size_t written = JSStringGetUTF8CString(s, out.data(), out.size());
    out.resize(written > 0 ? written - 1 : 0);  // without the terminating zero
    if (Utf16LengthOfUtf8(out) == units) return;
  }
  out.clear();
  static_assert(sizeof(JSChar) == sizeof(char16_t));
  AppendUtf16AsUtf8(out, reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(s)), units);
}

JSStringRef MakeString(std::string_view utf8) {
  std::u16string& units = Utf16Scratch();
  Utf8ToUtf16(utf8, units);
  return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

void PutJson(std::string& out, JSContextRef context, JSValueRef value, ValueKind kind) {
  JSValueRef exception = nullptr;
  ScriptString json(JSValueCreateJSONString(context, value, 0, &exception));
  if (json.get() == nullptr) {
    bridge::PutValue(out, ValueView{kind, 0, false, kind == ValueKind::Array ? "[]" : "{}"});
    return;
  }
  std::string& text = Utf8Scratch();
  ToUtf8(json.get(), text);
  bridge::PutValue(out, ValueView{kind, 0, false, text});
}

}  // namespace

void PutScriptValue(std::string& out, JSContextRef context, JSValueRef value) {
  switch (JSValueGetType(context, value)) {
    case kJSTypeNull:
      bridge::PutValue(out, ValueView{ValueKind::Null, 0, false, {}});
      return;
    case kJSTypeBoolean:
      bridge::PutValue(out, ValueView{ValueKind::Boolean, 0, JSValueToBoolean(context, value), {}});
      return;
    case kJSTypeNumber:
      bridge::PutValue(
          out, ValueView{ValueKind::Number, JSValueToNumber(context, value, nullptr), false, {}});
      return;
    case kJSTypeString: {
      ScriptString s(JSValueToStringCopy(context, value, nullptr));
      std::string& text = Utf8Scratch();
      if (s.get()) {
        ToUtf8(s.get(), text);
      } else {
        text.clear();
      }
      bridge::PutValue(out, ValueView{ValueKind::String, 0, false, text});
      return;
    }
    case kJSTypeObject: {
      // Arrays first: they are the common object argument, and no array is a
      // function.
      if (JSValueIsArray(context, value)) {
        PutJson(out, context, value, ValueKind::Array);
        return;
      }
      JSObjectRef object = JSValueToObject(context, value, nullptr);
      if (object == nullptr || JSObjectIsFunction(context, object)) break;
      PutJson(out, context, value, ValueKind::Object);
      return;
    }
    default:
      break;
  }
  bridge::PutValue(out, ValueView{});
}

JSValueRef MakeScriptValue(JSContextRef context, const ValueView& v) {
  switch (v.kind) {
    case ValueKind::Undefined:
      return JSValueMakeUndefined(context);
    case ValueKind::Null:
      return JSValueMakeNull(context);
    case ValueKind::Number:
      return JSValueMakeNumber(context, v.number);
    case ValueKind::Boolean:
      return JSValueMakeBoolean(context, v.boolean);
    case ValueKind::String: {
      ScriptString s(MakeString(v.text));
      return JSValueMakeString(context, s.get());
    }
    case ValueKind::Object:
    case ValueKind::Array: {
      ScriptString json(MakeString(v.text));
      JSValueRef parsed = JSValueMakeFromJSONString(context, json.get());
      return parsed ? parsed : JSValueMakeNull(context);
    }
  }
  return JSValueMakeUndefined(context);
}

}  // namespace orvex::webext
