/*
 * Each call takes a CallContext and answers one Value. Functions such as MoveWindow act on a
 * handle the page passes, while the window properties find their window through the context. Reads
 * can answer null when there is nothing to report, and property writes answer a Boolean.
 * AddAppWindowOperations fills a dispatcher with further operations that are private to the source
 * file.
 */
#pragma once
// Window calls: the page-level window functions, the global properties that
// describe the calling window, and APPWINDOW's operations.
#include "host/core/bridge/members.h"

namespace orvex::ops {

using bridge::CallContext;
using bridge::Value;

Value GetWindowHandle(CallContext& ctx);
Value GetWindowRect(CallContext& ctx);
Value MoveWindow(CallContext& ctx);
Value SetWindowState(CallContext& ctx);
Value GetWindowState(CallContext& ctx);
Value SetWindowDraggabled(CallContext& ctx);
Value Alert(CallContext& ctx);
Value Confirm(CallContext& ctx);
Value Prompt(CallContext& ctx);
Value ResizeWindow(CallContext& ctx);
Value Quit(CallContext& ctx);

Value ReadWindowState(CallContext& ctx);
Value WriteWindowState(CallContext& ctx);
Value ReadWindowRect(CallContext& ctx);
Value WriteWindowRect(CallContext& ctx);
Value WriteTransparency(CallContext& ctx);
Value ReadBottomMost(CallContext& ctx);
Value WriteBottomMost(CallContext& ctx);
Value ReadIgnoreSystemCloseShortcuts(CallContext& ctx);
Value WriteIgnoreSystemCloseShortcuts(CallContext& ctx);
Value ReadAppPath(CallContext& ctx);

void AddAppWindowOperations(bridge::Dispatcher& appWindow);

}  // namespace orvex::ops
