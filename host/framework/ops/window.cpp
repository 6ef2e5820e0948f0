// Window calls: the page-level window functions, the global properties that
// describe the calling window, and APPWINDOW's operations, over the window
// control of forms/window_control.h.
#include "host/framework/ops/window.h"

#include <optional>

#include "host/core/bridge/records.h"
#include "host/core/browser/load_address.h"
#include "host/core/browser/package_uri.h"
#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/core/startup/resource_folder.h"
#include "host/core/window/window_rules.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/forms/script_dialogs.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/forms/window_control.h"
#include "host/framework/forms/window_room.h"

namespace orvex::ops {
namespace {

// Finds the form by the window the call came from. The answer can be null, so the helpers and
// operations below test it before use.
TwkeForm* CallerForm(const CallContext& ctx) {
  return TwkeApplication::Instance().FindWnd(ctx.CallerWindow());
}

// A window handle as pages pass it: a 32-bit number.
unsigned long HandleArg(const CallContext& ctx, int index) {
  // The cast to 32 bits comes before the widening to unsigned long, so a handle with its top bit
  // set is not sign-extended: -1 becomes 4294967295, not a 64-bit value with all bits set.
  return static_cast<uint32_t>(ctx.ParamInt(index));
}

GtkWindow* OwnerWindow(const CallContext& ctx) {
  // Null when the caller has no form; the dialogs below are then shown without an owner window.
  TwkeForm* form = CallerForm(ctx);
  return form != nullptr ? form->Window() : nullptr;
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
  // The type check comes before the form lookup, so a value that is not a Boolean answers false
  // whether or not the caller has a form.
  if (!ctx.CheckParams({bridge::JSTYPE_BOOLEAN})) return Value::Bool(false);
  if (TwkeForm* form = CallerForm(ctx)) (form->*Set)(ctx.ParamBool(0));
  return Value::Bool(true);
}

using bridge::JSTYPE_BOOLEAN;
using bridge::JSTYPE_NUMBER;
using bridge::JSTYPE_OBJECT;

// A local address (a path, an orvex: or file: URL) whose file neither the
// package nor the served folders hold. Such a window would show nothing but
// "not found" (or nothing at all, hidden or transparent), so the page is
// answered null instead and can tell.
bool NamesMissingLocalFile(const std::string& address) {
  const LoadBranch branch = ClassifyLoadAddress(address);
  std::optional<std::string> path;
  if (branch == LoadBranch::LongPathFile || branch == LoadBranch::LocalPathFile) {
    path = NormalizeLocalPath(LocalPathOfAddress(branch, address));
  } else if (branch == LoadBranch::Url) {
    // The package scheme is tried first, then file. A URL of neither kind leaves `path` empty, so
    // the function answers false and the address is not held back here.
    path = LocalPathOfUri(address, kPackageScheme);
    if (!path) path = LocalPathOfUri(address, "file");
  }
  return path && !FindSchemeContent(TwkeApplication::Instance().Packages(), *path);
}

Value OpenWindow(CallContext& ctx) {
  OpenWindowRequest request;
  if (!ReadOpenWindowRequest(ctx, request)) return Value::Null();
  OutputDebugLine("OpenWindow : " + request.address);
  // The address is resolved against the resource folder first, so the missing-file test and the
  // new window both work on the same final address. Both refusals come before Create, so a refused
  // call leaves no window behind.
  const std::string address = OpenWindowAddress(request.address, ResourceFolder());
  OutputDebugLine("OpenWindow > " + address);
  if (NamesMissingLocalFile(address)) {
    OutputDebugLine("OpenWindow : no such file, no window");
    return Value::Null();
  }
  if (!MayOpenAnotherWindow("OpenWindow")) return Value::Null();
  TwkeForm::CreateParams params;
  params.content = address;
  params.left = request.rect.Left;
  params.top = request.rect.Top;
  // The request holds edges while the form takes a size: Left 100 and Right 500 give a width of
  // 400.
  params.width = request.rect.Right - request.rect.Left;
  params.height = request.rect.Bottom - request.rect.Top;
  params.center = request.center;
  params.windowType = request.transparent ? WKE_WINDOW_TYPE_TRANSPARENT : WKE_WINDOW_TYPE_POPUP;
  params.showMode = request.show ? wkeswShowNormal : wkeswHide;
  // A narrowed frame's window gets no more than that frame has.
  params.rightsBounds = ctx.Caller().bounds;
  TwkeForm* form = TwkeForm::Create(params);
  return Value::Number(static_cast<double>(form->Handle()));
}

Value StartDrag(CallContext& ctx) {
  BeginWindowDrag(ctx.CallerWindow());
  return Value::Null();
}

// Changes the size of the calling window and passes its left and top edges back unchanged, so only
// the right and bottom edges move. A frame that cannot be read answers null, while the move itself
// answers a Boolean.
Value Resize(CallContext& ctx) {
  const unsigned long window = ctx.CallerWindow();
  const auto rect = ReadWindowFrame(window);
  if (!rect) return Value::Null();
  // The current width goes in beside the requested one: a frame from Left 100 to Right 500 passes
  // 400.
  const int width =
      ResizedDimension(ObjectPropertyInt(ctx.Param(1), "Width"), rect->Right - rect->Left);
  const int height =
      ResizedDimension(ObjectPropertyInt(ctx.Param(1), "Height"), rect->Bottom - rect->Top);
  return Value::Bool(MoveWindowFrame(window, rect->Left, rect->Top, width, height));
}

Value BringToTop(CallContext& ctx) {
  // The handle is optional: without an argument at index 1 the calling window is raised.
  BringWindowToTop(ctx.ParamCount() > 1 ? HandleArg(ctx, 1) : ctx.CallerWindow());
  return Value::Null();
}

// Answers the number 1 or 0, not a Boolean.
Value IsWindowOp(CallContext& ctx) { return Value::Int(IsNativeWindow(HandleArg(ctx, 1)) ? 1 : 0); }

// Posted: the window closes after the call has answered.
Value CloseWindowOp(CallContext& ctx) {
  PostCloseWindow(HandleArg(ctx, 1));
  return Value::Null();
}

Value HandleWindowActive(CallContext& ctx) {
  // Without a form the call does nothing, and the page gets null either way.
  if (TwkeForm* form = CallerForm(ctx)) form->SetHandleWindowActive(ctx.ParamBool(1));
  return Value::Null();
}

}  // namespace

Value GetWindowHandle(CallContext& ctx) {
  return Value::Number(static_cast<double>(ctx.CallerWindow()));
}

Value GetWindowRect(CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_NUMBER})) return Value::Null();
  const unsigned long window = HandleArg(ctx, 0);
  if (!IsNativeWindow(window)) return Value::Null();
  const auto rect = ReadWindowFrame(window);
  return rect ? RecordToJSObject(*rect) : Value::Null();
}

// The arguments are the handle, left, top, width, height and a Boolean. All six types must match
// or nothing moves; the Boolean takes part in the type check only. Unlike WriteWindowRect, this
// takes a size, not right and bottom edges.
Value MoveWindow(CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_NUMBER, JSTYPE_NUMBER, JSTYPE_NUMBER, JSTYPE_NUMBER, JSTYPE_NUMBER,
                        JSTYPE_BOOLEAN}))
    return Value::Bool(false);
  const unsigned long window = HandleArg(ctx, 0);
  if (!IsNativeWindow(window)) return Value::Bool(false);
  return Value::Bool(
      MoveWindowFrame(window, ctx.ParamInt(1), ctx.ParamInt(2), ctx.ParamInt(3), ctx.ParamInt(4)));
}

// Takes the same six arguments as MoveWindow, so it sets the position as well as the size.
Value ResizeWindow(CallContext& ctx) { return MoveWindow(ctx); }

Value SetWindowState(CallContext& ctx) {
  // Arguments of the wrong type are skipped silently: the page gets null in both cases.
  if (ctx.CheckParams({JSTYPE_NUMBER, JSTYPE_NUMBER}))
    ApplyWindowState(HandleArg(ctx, 0), ctx.ParamInt(1));
  return Value::Null();
}

Value GetWindowState(CallContext& ctx) {
  // Wrong arguments and a window whose state cannot be observed give the same code, so the page
  // cannot tell them apart.
  if (!ctx.CheckParams({JSTYPE_NUMBER})) return Value::Int(kNoWindowState);
  const auto state = ObserveWindowState(HandleArg(ctx, 0));
  return Value::Int(state ? GetWindowStateCode(*state) : kNoWindowState);
}

Value SetWindowDraggabled(CallContext& ctx) {
  // Only true has an effect, starting a drag; false is accepted and does nothing.
  if (ctx.CheckParams({JSTYPE_NUMBER, JSTYPE_BOOLEAN}) && ctx.ParamBool(1))
    BeginWindowDrag(HandleArg(ctx, 0));
  return Value::Null();
}

Value Alert(CallContext& ctx) {
  const DialogTexts texts = ReadDialogTexts(ctx, false);
  ShowAlertBox(OwnerWindow(ctx), texts.message, texts.title);
  return Value::Null();
}

Value Confirm(CallContext& ctx) {
  const DialogTexts texts = ReadDialogTexts(ctx, false);
  return Value::Bool(ShowConfirmBox(OwnerWindow(ctx), texts.message, texts.title));
}

Value Prompt(CallContext& ctx) {
  // Passes true where Alert and Confirm pass false, and is the one dialog here that uses
  // `defaultText`.
  const DialogTexts texts = ReadDialogTexts(ctx, true);
  return Value::String(
      ShowPromptBox(OwnerWindow(ctx), texts.message, texts.defaultText, texts.title));
}

Value Quit(CallContext&) {
  OutputDebugLine("JSCALL_Quit");
  TwkeApplication::Instance().Terminate();
  return Value::Null();
}

// Maps the state through WindowStatePropertyCode, while GetWindowState uses GetWindowStateCode, so
// the two mappings must be changed separately. An unobservable state is null here, not
// kNoWindowState.
Value ReadWindowState(CallContext& ctx) {
  const auto state = ObserveWindowState(ctx.CallerWindow());
  return state ? Value::Int(WindowStatePropertyCode(*state)) : Value::Null();
}

Value WriteWindowState(CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_NUMBER})) return Value::Bool(false);
  // The result of the change is not looked at: true means that the argument was a number.
  ApplyWindowState(ctx.CallerWindow(), ctx.ParamInt(0));
  return Value::Bool(true);
}

Value ReadWindowRect(CallContext& ctx) {
  const auto rect = ReadWindowFrame(ctx.CallerWindow());
  return rect ? RecordToJSObject(*rect) : Value::Null();
}

// Takes edges, as ReadWindowRect gives them, and turns them into a size: Left 10, Top 20, Right
// 310, Bottom 220 places a 300 by 200 window at 10, 20. To move a window without resizing it, a
// page must shift both opposite edges.
Value WriteWindowRect(CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_OBJECT})) return Value::Bool(false);
  const TRect rect = ReadRectObject(ctx.Param(0));
  return Value::Bool(MoveWindowFrame(ctx.CallerWindow(), rect.Left, rect.Top,
                                     rect.Right - rect.Left, rect.Bottom - rect.Top));
}

// Opacity of the whole window (_NET_WM_WINDOW_OPACITY); a compositing
// manager shows it.
Value WriteTransparency(CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_NUMBER})) return Value::Bool(false);
  SetWindowOpacity(ctx.CallerWindow(), OpacityForTransparency(ctx.ParamInt(0)));
  return Value::Bool(true);
}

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
  // The empty test must come first, because back() on an empty string is undefined. "/opt/app"
  // becomes "/opt/app/", and "/" stays as it is.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return Value::String(std::move(folder));
}

// These operations read their own arguments from index 1, whereas the page-level functions above
// start at index 0. A new operation registered here has to follow the same numbering.
void AddAppWindowOperations(bridge::Dispatcher& appWindow) {
  appWindow.Add("OpenWindow", OpenWindow);
  appWindow.Add("StartDrag", StartDrag);
  appWindow.Add("Resize", Resize);
  appWindow.Add("BringToTop", BringToTop);
  appWindow.Add("IsWindow", IsWindowOp);
  appWindow.Add("CloseWindow", CloseWindowOp);
  appWindow.Add("HandleWindowActive", HandleWindowActive);
}

}  // namespace orvex::ops
