#pragma once
// Asking about and acting on any top-level window, ours or another program's,
// the way a pager does: through the window manager with EWMH client messages.
// Requests are asynchronous: the window manager acts on them a moment later.
// Every call traps X errors, so a window that has gone answers false or none.
// On the host's display, call them from the main thread.
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex::x11 {

// Screen rectangle of a window's outer frame (decorations included), or of
// the work area.
struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct NetWmState {
  bool maximized = false;  // both directions
  bool hidden = false;     // minimised (iconic)
  bool above = false;
  bool below = false;
  bool fullscreen = false;
};

// The X server knows the id.
bool IsWindow(Display* display, unsigned long window);

// What a page's state questions need: shown on screen, minimised (ICCCM
// IconicState or EWMH hidden; an iconic window is unmapped), maximised both
// ways.
struct WindowShowState {
  bool viewable = false;
  bool iconic = false;
  bool maximized = false;
};
std::optional<WindowShowState> GetWindowShowState(Display* display, unsigned long window);

std::optional<NetWmState> GetNetWmState(Display* display, unsigned long window);
bool SetMaximized(Display* display, unsigned long window, bool on);
bool SetKeepAbove(Display* display, unsigned long window, bool on);
bool SetKeepBelow(Display* display, unsigned long window, bool on);
// Iconifies (ICCCM WM_CHANGE_STATE); EWMH leaves the hidden state to the WM.
bool Minimize(Display* display, unsigned long window);
// Raises and focuses; also brings a minimised window back. A real
// `timestamp` (the server's time now) keeps focus-stealing prevention from
// taking the request for a stale one.
bool ActivateWindow(Display* display, unsigned long window, unsigned long timestamp = CurrentTime);
// Withdraws the window (ICCCM: unmapped and no longer managed), as hiding does.
bool WithdrawWindow(Display* display, unsigned long window);
// Maps a withdrawn or never-shown window; the window manager manages it again.
bool ShowWindow(Display* display, unsigned long window);
// Asks the window manager to move the window with the pointer while `button`
// stays held (_NET_WM_MOVERESIZE), from the pointer's root position. Our own
// pointer grab is released first, as the window manager needs the pointer.
bool BeginMoveDrag(Display* display, unsigned long window, int rootX, int rootY, int button);
// Asks the window manager to close it, as the frame's close button does.
bool CloseWindow(Display* display, unsigned long window);

// Places the outer frame at `frame` (decorations included).
bool MoveResizeWindow(Display* display, unsigned long window, const WindowRect& frame);
std::optional<WindowRect> GetWindowFrameRect(Display* display, unsigned long window);

std::optional<uint32_t> GetWindowPid(Display* display, unsigned long window);

// The top-level windows the window manager manages, oldest first
// (_NET_CLIENT_LIST); empty without an EWMH window manager.
std::vector<unsigned long> ListClientWindows(Display* display);
// The first top-level window whose WM_CLASS class is `className` and whose
// title (_NET_WM_NAME, else WM_NAME) is `title`, compared exactly; an empty
// argument matches anything. Managed windows are looked at first, then
// withdrawn ones (hidden, or never shown). 0 = none.
unsigned long FindTopLevelWindow(Display* display, const std::string& className,
                                 const std::string& title);
// The current desktop's work area (screen minus panels and docks), or the
// whole screen when the window manager publishes none.
std::optional<WindowRect> GetWorkArea(Display* display);

}  // namespace orvex::x11
