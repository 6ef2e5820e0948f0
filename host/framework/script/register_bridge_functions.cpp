// Defines the bridge's members in the order pages expect: the page-level
// functions, the global properties, then the seven dispatchers. Operations
// are added to the dispatchers by the areas that implement them; until then a
// dispatcher answers null to every name, as it does for any unknown one.
#include <stdexcept>

#include "host/core/bridge/members.h"
#include "host/core/log/log.h"
#include "host/core/project/project_module.h"
#include "host/framework/script/bridge_server.h"
#include "host/framework/script/page_members.h"

namespace orvex {
namespace {

using bridge::CallContext;
using bridge::Value;

void TraceSys(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[JSCALL_SYS] func : %s , params.count : %d", op, ctx.ParamCount());
  OutputDebugFmt("function:%s,params.count:%d", op, ctx.ParamCount());
}
void TraceIo(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[JSCALL_IO] func : %s , params.count : %d", op, ctx.ParamCount());
}
void TraceNet(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[JSCALL_NET] func : %s , params.count : %d", op, ctx.ParamCount());
}
void TraceChannel(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[JSCALL_CHANNEL] func : %s , params.count : %d", op, ctx.ParamCount());
}
void TraceAppWindow(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[APPWINDOW] func : %s , params.count : %d", op, ctx.ParamCount());
}
void TraceExtend(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[JSCALL_EXTEND] func : %s , params.count : %d", op, ctx.ParamCount());
}

// PROJECT passes its name and parameter text to the project module whole;
// it always answers text, the empty text when anything fails.
Value JSCALL_PROJECT(CallContext& ctx) {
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

}  // namespace

void RegisterBridgeFunctions() {
  auto& members = bridge::BridgeMembers::Instance();
  if (!members.Members().empty()) return;  // bound once per process
  RegisterPageMembers(members);
  members.DefineDispatcher("APPWINDOW", 5, "JSCALL_APPWINDOW", TraceAppWindow);
  members.DefineDispatcher("SYS", 2, "JSCALL_SYS", TraceSys);
  members.DefineDispatcher("IO", 2, "JSCALL_IO", TraceIo);
  members.DefineDispatcher("CHANNEL", 3, "JSCALL_CHANNEL", TraceChannel);
  members.DefineDispatcher("NET", 2, "JSCALL_NET", TraceNet);
  members.DefineDispatcher("EXTEND", 2, "JSCALL_EXTEND", TraceExtend);
  members.DefineFunction("PROJECT", 3, JSCALL_PROJECT);
}

}  // namespace orvex
