/*
 * Lets a page describe a native function once and call it later. RegisterWinApi stores a record of
 * argument and result kinds in the process-wide registry, and CallWinApi finds it by the same
 * first two texts, so registration must come first. The arguments travel as texts until CallRecord
 * takes them with the record.
 */
#include "host/framework/ops/native_calls.h"

#include <memory>
#include <vector>

#include "host/core/native/native_call.h"
#include "host/core/native/win_api_registry.h"

namespace orvex::ops {
namespace {

using bridge::CallContext;
using bridge::JSTYPE_OBJECT;
using bridge::JSTYPE_STRING;
using bridge::Value;

}  // namespace

Value RegisterWinApi(CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_STRING, JSTYPE_STRING})) return Value::Null();
  std::vector<native::ArgKind> params;
  if (ctx.CheckParams({JSTYPE_STRING, JSTYPE_STRING, JSTYPE_OBJECT}))
    for (const std::string& name : native::ElementTexts(ctx.Param(2)))
      params.push_back(native::KindOfName(name));
  native::ArgKind result = native::ArgKind::Null;
  // The result kind counts only when the third parameter is an object; otherwise it stays Null.
  if (ctx.CheckParams({JSTYPE_STRING, JSTYPE_STRING, JSTYPE_OBJECT, JSTYPE_STRING}))
    result = native::KindOfName(ctx.ParamString(3));
  native::WinApiRegistry::Instance().Register(std::make_unique<native::TWinApiRec>(
      ctx.ParamString(0), ctx.ParamString(1), std::move(params), result));
  return Value::Null();
}

// A text that is not of its kind throws before any call; the member's
// boundary turns that into the error trace and null.
Value CallWinApi(CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_STRING, JSTYPE_STRING})) return Value::Null();
  native::TWinApiRec* rec =
      native::WinApiRegistry::Instance().Find(ctx.ParamString(0), ctx.ParamString(1));
  if (rec == nullptr) return Value::Null();
  std::vector<std::string> texts;
  if (ctx.CheckParams({JSTYPE_STRING, JSTYPE_STRING, JSTYPE_OBJECT})) {
    texts = native::ElementTexts(ctx.Param(2));
    // With two kinds registered, three texts answer null. An empty list does too, even for a
    // function registered without parameters: that one is called with the third parameter left
    // out.
    if (texts.empty() || texts.size() != rec->ParamsDef().size()) return Value::Null();
  } else if (!rec->ParamsDef().empty()) {
    return Value::Null();
  }
  return native::CallRecord(*rec, texts);
}

}  // namespace orvex::ops
