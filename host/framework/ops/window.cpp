// Window calls. Those that only need the calling window object are done; the
// rest answer their "nothing done" value until the window operations land.
#include "host/framework/ops/window.h"

#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"

namespace orvex::ops {
namespace {

TwkeForm* CallerForm(const CallContext& ctx) {
  return TwkeApplication::Instance().FindWnd(ctx.CallerWindow());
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

Value GetWindowHandle(CallContext& ctx) {
  return Value::Number(static_cast<double>(ctx.CallerWindow()));
}
Value GetWindowRect(CallContext&) { return Value::Null(); }
Value MoveWindow(CallContext&) { return Value::Bool(false); }
Value SetWindowState(CallContext&) { return Value::Null(); }
Value GetWindowState(CallContext&) { return Value::Null(); }
Value SetWindowDraggabled(CallContext&) { return Value::Null(); }
Value Alert(CallContext&) { return Value::Null(); }
Value Confirm(CallContext&) { return Value::Bool(false); }
Value Prompt(CallContext&) { return Value::String(""); }
Value ResizeWindow(CallContext&) { return Value::Bool(false); }

Value Quit(CallContext&) {
  OutputDebugLine("JSCALL_Quit");
  TwkeApplication::Instance().Terminate();
  return Value::Null();
}

Value ReadWindowState(CallContext&) { return Value::Null(); }
Value WriteWindowState(CallContext&) { return Value::Bool(false); }
Value ReadWindowRect(CallContext&) { return Value::Null(); }
Value WriteWindowRect(CallContext&) { return Value::Bool(false); }
Value WriteTransparency(CallContext&) { return Value::Bool(false); }

Value ReadBottomMost(CallContext& ctx) { return ReadFormFlag<&TwkeForm::BottomMost>(ctx); }
Value WriteBottomMost(CallContext& ctx) { return WriteFormFlag<&TwkeForm::SetBottomMost>(ctx); }
Value ReadIgnoreSystemCloseShortcuts(CallContext& ctx) {
  return ReadFormFlag<&TwkeForm::IgnoreSystemCloseShortcuts>(ctx);
}
Value WriteIgnoreSystemCloseShortcuts(CallContext& ctx) {
  return WriteFormFlag<&TwkeForm::SetIgnoreSystemCloseShortcuts>(ctx);
}

// The program's folder with a trailing separator.
Value ReadAppPath(CallContext&) {
  std::string folder = ProgramFolder().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return Value::String(std::move(folder));
}

void AddAppWindowOperations(bridge::Dispatcher&) {}

}  // namespace orvex::ops
