// The page-level members. Those that only need the calling window are done
// here; the window operations themselves belong to the window calls and
// answer their "nothing done" value until those are added.
#include "host/framework/script/page_members.h"

#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"

namespace orvex {
namespace {

using bridge::CallContext;
using bridge::Value;

Value AnswerNull(CallContext&) { return Value::Null(); }
Value AnswerFalse(CallContext&) { return Value::Bool(false); }

Value CallerWindowHandle(CallContext& ctx) {
  return Value::Number(static_cast<double>(ctx.CallerWindow()));
}

// The program's folder with a trailing separator.
Value ProgramFolderPath(CallContext&) {
  std::string folder = ProgramFolder().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return Value::String(std::move(folder));
}

TwkeForm* CallerForm(const CallContext& ctx) { return TwkeApplication::Instance().FindWnd(ctx.CallerWindow()); }

Value QuitLoop(CallContext&) {
  OutputDebugLine("JSCALL_Quit");
  TwkeApplication::Instance().Terminate();
  return Value::Null();
}

// A Boolean flag of the calling window object: read (false without one), and
// written from a Boolean only (true also without a window object).
template <bool (TwkeForm::*Get)() const>
Value ReadFormFlag(CallContext& ctx) {
  TwkeForm* form = CallerForm(ctx);
  return Value::Bool(form != nullptr && (form->*Get)());
}

template <void (TwkeForm::*Set)(bool)>
Value WriteFormFlag(CallContext& ctx) {
  if (!ctx.CheckParams({bridge::JSTYPE_BOOLEAN})) return Value::Bool(false);
  if (TwkeForm* form = CallerForm(ctx)) (form->*Set)(ctx.ParamBool(0));
  return Value::Bool(true);
}

}  // namespace

void RegisterPageMembers(bridge::BridgeMembers& members) {
  members.DefineFunction("RegisterWinApi", 4, AnswerNull);
  members.DefineFunction("CallWinApi", 3, AnswerNull);
  members.DefineFunction("CallLocalScript", 3, AnswerNull);
  members.DefineFunction("GetWindowHandle", 0, CallerWindowHandle);
  members.DefineFunction("GetWindowRect", 1, AnswerNull);
  members.DefineFunction("MoveWindow", 6, AnswerFalse);
  members.DefineFunction("SetWindowState", 2, AnswerNull);
  members.DefineFunction("GetWindowState", 1, AnswerNull);
  members.DefineFunction("SetWindowDraggabled", 2, AnswerNull);
  members.DefineFunction("alert", 2, AnswerNull);
  members.DefineFunction("confirm", 2, AnswerFalse);
  members.DefineFunction("prompt", 3, [](CallContext&) { return Value::String(""); });
  members.DefineFunction("ResizeWindow", 4, AnswerFalse);
  members.DefineFunction("Quit", 0, QuitLoop);

  members.DefineProperty("WindowState", AnswerNull, AnswerFalse);
  members.DefineProperty("WindowHandle", CallerWindowHandle, nullptr);
  members.DefineProperty("WindowRect", AnswerNull, AnswerFalse);
  members.DefineProperty("Transparency", nullptr, AnswerFalse);
  members.DefineProperty("BottomMost", ReadFormFlag<&TwkeForm::BottomMost>, WriteFormFlag<&TwkeForm::SetBottomMost>);
  members.DefineProperty("IgnoreSystemCloseShortcuts", ReadFormFlag<&TwkeForm::IgnoreSystemCloseShortcuts>,
                         WriteFormFlag<&TwkeForm::SetIgnoreSystemCloseShortcuts>);
  members.DefineProperty("AppPath", ProgramFolderPath, nullptr);
}

}  // namespace orvex
