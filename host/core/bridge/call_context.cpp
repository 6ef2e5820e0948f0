/*
 * Gives typed reads of one call's arguments and a way back into the calling document. The typed
 * reads all go through Param, so a bad index is converted as undefined instead of reading past the
 * arguments. Script goes from ExecCallback through RunScriptInCaller to the ScriptRunner,
 * addressed by page and calling document.
 */
#include "host/core/bridge/call_context.h"

#include "host/core/bridge/callback_encoding.h"
#include "host/core/log/log.h"
#include "host/wire/script_conversions.h"

namespace orvex::bridge {

int JsTypeOf(const ValueView& v) {
  switch (v.kind) {
    case ValueKind::Number:
      return JSTYPE_NUMBER;
    case ValueKind::String:
      return JSTYPE_STRING;
    case ValueKind::Boolean:
      return JSTYPE_BOOLEAN;
    case ValueKind::Object:
    case ValueKind::Array:
      return JSTYPE_OBJECT;
    case ValueKind::Null:
      return JSTYPE_NULL;
    case ValueKind::Undefined:
      return JSTYPE_UNDEFINED;
  }
  return JSTYPE_UNDEFINED;
}

const ValueView& CallContext::Param(int i) const {
  // Static because a reference to it is returned and has to outlive this call.
  static const ValueView kUndefined{};
  if (i < 0 || i >= ParamCount()) return kUndefined;
  return args_[static_cast<size_t>(i)];
}

std::string CallContext::ParamString(int i) const { return ToString(Param(i)); }
int32_t CallContext::ParamInt(int i) const { return ToInt32(Param(i)); }
bool CallContext::ParamBool(int i) const { return ToBoolean(Param(i)); }
double CallContext::ParamNumber(int i) const { return ToNumber(Param(i)); }

bool CallContext::CheckParams(std::initializer_list<int> kinds) const {
  if (ParamCount() < static_cast<int>(kinds.size())) return false;
  int i = 0;
  for (int kind : kinds)
    if (ParamType(i++) != kind) return false;
  return true;
}

const CallerFrame& CallContext::Caller() const {
  // Its document is 0, so script for a call without a frame goes to the page's main frame.
  static const CallerFrame kMainFrame{};
  return caller_ != nullptr ? *caller_ : kMainFrame;
}

bool CallContext::RunScriptInCaller(std::string_view script) const {
  return runner_ != nullptr && runner_->RunScript(page_, script, CallerDocument());
}

void ExecCallback(const CallContext& ctx, std::string_view callbackName, std::string_view message) {
  OutputDebugFmt("__ExecCallback callback:%s , msg : %s", callbackName, message);
  const std::string script = BuildExecCallbackScript(callbackName, message);
  // The script is empty when the name was refused; the trace above is written even then.
  if (!script.empty()) ctx.RunScriptInCaller(script);
}

}  // namespace orvex::bridge
