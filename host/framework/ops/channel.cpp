#include "host/framework/ops/channel.h"

#include <stdexcept>

#include "host/core/log/log.h"
#include "host/core/project/project_module.h"

namespace orvex::ops {

using bridge::CallContext;
using bridge::Value;

void AddChannelOperations(bridge::Dispatcher&) {}
void AddExtendOperations(bridge::Dispatcher&) {}

// PROJECT passes its name and parameter text to the project module whole;
// it always answers text, the empty text when anything fails.
Value Project(CallContext& ctx) {
  std::string function, params;
  try {
    function = ctx.ParamString(0);
    params = ctx.ParamString(1);
    OutputDebugFmt("[JSCALL_PROJECT] func : %s , params : %s", function, params);
    TProjectModule* module = GetProjectModule();
    if (module == nullptr) throw std::runtime_error("no project module");
    return Value::String(module->Execute(function, params));
  } catch (const std::exception& e) {
    OutputDebugErrorEx("JSCALL_PROJECT", e);
  } catch (...) {
    OutputDebugErrorEx("JSCALL_PROJECT", std::runtime_error("unknown error"));
  }
  return Value::String("");
}

}  // namespace orvex::ops
