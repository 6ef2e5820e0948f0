#pragma once
// Small helpers over X11 windows, named by their XID. They open their own
// connection to the display named by $DISPLAY, so they work with windows of
// any program; without a display they answer as for an invalid window.
#include <vector>

namespace orvex::util {

using NativeWindow = unsigned long;  // an X11 window id (XID)

// Restores a minimised window, activates and raises it above every other
// window without leaving it "always on top" (the above state is set, then
// cleared), and maps it when show is set. 1 when the requests were carried
// out, 0 when the window does not exist.
int BringWindowToFront(NativeWindow window, bool show);

// The window's owner (WM_TRANSIENT_FOR), else its parent in the window tree;
// for a top-level window managed by the window manager that is the root
// window, the X11 counterpart of the desktop window. 0 for an invalid window.
NativeWindow GetOwnerWindow(NativeWindow window);

// Windows of type _NET_WM_WINDOW_TYPE_DESKTOP whose _NET_WM_PID is one of the
// given processes: the desktop layer a product process may have put up.
std::vector<NativeWindow> FindDesktopTypeWindows(const std::vector<int>& process_ids);

// Withdraws the window from the screen. False when it does not exist.
bool HideWindow(NativeWindow window);

}  // namespace orvex::util
