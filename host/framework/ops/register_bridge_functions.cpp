// The one ordered table of the bridge's members: the page-level functions,
// the global properties, then the dispatchers, each filled by its area in
// dispatch order. A dispatcher answers null to every name it does not know.
#include "host/framework/ops/register_bridge_functions.h"

#include "host/core/log/log.h"
#include "host/framework/ops/channel.h"
#include "host/framework/ops/file.h"
#include "host/framework/ops/native_calls.h"
#include "host/framework/ops/network.h"
#include "host/framework/ops/process.h"
#include "host/framework/ops/script.h"
#include "host/framework/ops/system.h"
#include "host/framework/ops/window.h"

namespace orvex {
namespace {

using bridge::CallContext;
using bridge::Value;

// Writes two lines for one SYS call, the tagged one and a plain one, so counting both in a log
// doubles the calls.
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
// The tag is APPWINDOW alone, although the dispatcher is defined with "JSCALL_APPWINDOW";
// searching a log for "JSCALL_" misses these lines.
void TraceAppWindow(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[APPWINDOW] func : %s , params.count : %d", op, ctx.ParamCount());
}
void TraceExtend(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[JSCALL_EXTEND] func : %s , params.count : %d", op, ctx.ParamCount());
}

}  // namespace

void RegisterBridgeFunctions(const BridgeFunctionExtras& extras) {
  auto& members = bridge::BridgeMembers::Instance();
  // A filled table is the only sign of an earlier call, so a repeated call returns here and its
  // extras are ignored. A member defined elsewhere before this point would make the whole table
  // below be skipped.
  if (!members.Members().empty()) return;  // bound once per process

  // The number agrees with the parameters the operation reads: RegisterWinApi looks at indexes 0
  // to 3, hence 4, and CallWinApi at 0 to 2, hence 3.
  members.DefineFunction("RegisterWinApi", 4, ops::RegisterWinApi);
  members.DefineFunction("CallWinApi", 3, ops::CallWinApi);
  members.DefineFunction("CallLocalScript", 3, ops::CallLocalScript);
  members.DefineFunction("GetWindowHandle", 0, ops::GetWindowHandle);
  members.DefineFunction("GetWindowRect", 1, ops::GetWindowRect);
  members.DefineFunction("MoveWindow", 6, ops::MoveWindow);
  members.DefineFunction("SetWindowState", 2, ops::SetWindowState);
  members.DefineFunction("GetWindowState", 1, ops::GetWindowState);
  members.DefineFunction("SetWindowDraggabled", 2, ops::SetWindowDraggabled);
  members.DefineFunction("alert", 2, ops::Alert);
  members.DefineFunction("confirm", 2, ops::Confirm);
  members.DefineFunction("prompt", 3, ops::Prompt);
  members.DefineFunction("ResizeWindow", 4, ops::ResizeWindow);
  members.DefineFunction("Quit", 0, ops::Quit);

  // Properties take the reader first and the writer second; nullptr stands for the side a property
  // does not have.
  members.DefineProperty("WindowState", ops::ReadWindowState, ops::WriteWindowState);
  // Shares its handler with the function GetWindowHandle above, so a change there alters both.
  members.DefineProperty("WindowHandle", ops::GetWindowHandle, nullptr);
  members.DefineProperty("WindowRect", ops::ReadWindowRect, ops::WriteWindowRect);
  // The one property here with a writer and no reader.
  members.DefineProperty("Transparency", nullptr, ops::WriteTransparency);
  members.DefineProperty("BottomMost", ops::ReadBottomMost, ops::WriteBottomMost);
  members.DefineProperty("IgnoreSystemCloseShortcuts", ops::ReadIgnoreSystemCloseShortcuts,
                         ops::WriteIgnoreSystemCloseShortcuts);
  members.DefineProperty("AppPath", ops::ReadAppPath, nullptr);

  ops::AddAppWindowOperations(
      members.DefineDispatcher("APPWINDOW", 5, "JSCALL_APPWINDOW", TraceAppWindow));

  // The reference is kept because several areas add to SYS. The 2 is no upper limit on what
  // operations read: "AsyncStartRun" looks as far as index 6.
  bridge::Dispatcher& sys = members.DefineDispatcher("SYS", 2, "JSCALL_SYS", TraceSys);
  ops::AddSystemOperations(sys);
  ops::AddProcessOperations(sys);
  ops::AddScriptOperations(sys);
  // Empty by default, and calling an empty std::function throws, hence the test. It runs after the
  // three areas above, when SYS already holds their operations.
  if (extras.systemOperations) extras.systemOperations(sys);

  // From here each dispatcher has a single area, so the new one is passed straight on. It is
  // defined before its area runs, which keeps the table in the order of these lines.
  ops::AddFileOperations(members.DefineDispatcher("IO", 2, "JSCALL_IO", TraceIo));
  ops::AddChannelOperations(members.DefineDispatcher("CHANNEL", 3, "JSCALL_CHANNEL", TraceChannel));
  ops::AddNetworkOperations(members.DefineDispatcher("NET", 2, "JSCALL_NET", TraceNet));
  ops::AddExtendOperations(members.DefineDispatcher("EXTEND", 2, "JSCALL_EXTEND", TraceExtend));
  // PROJECT answers text even to a page the host refuses.
  members.DefineFunction("PROJECT", 3, ops::Project, Value::String(""));
}

}  // namespace orvex
