/*
 * Reads a window's state and asks for changes to it. The requests share one pattern: open an error
 * trap, check that the window exists, send, then sync so that late errors are counted. True
 * therefore means that the server reported no error, not that the window manager has acted.
 * GetWindowShowState merges the server's map state, the ICCCM state and GetNetWmState.
 */
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "host/framework/x11/ewmh.h"
#include "host/framework/x11/ewmh_common.h"
#include "host/framework/x11/x11_display.h"
#include "host/framework/x11/x11_error_trap.h"

namespace orvex::x11 {
namespace {

using ewmh::AtomOf;

// The action values that _NET_WM_STATE messages carry in their first slot.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;

// Call it with an error trap held: an unknown id raises BadWindow, and Xlib's default handler ends
// the process. The attributes request waits for its reply, so the answer is known on return,
// though the window may still go away before the next request.
bool Exists(Display* display, Window window) {
  XWindowAttributes attributes;
  return window != 0 && XGetWindowAttributes(display, window, &attributes) != 0;
}

// One message can carry two states, so both maximised directions change together. A null second
// name is sent as 0, which means no second property.
bool ChangeState(Display* display, unsigned long window, bool on, const char* first,
                 const char* second) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return false;
  }
  ewmh::SendToWindowManager(display, window, "_NET_WM_STATE", on ? kStateAdd : kStateRemove,
                            static_cast<long>(AtomOf(display, first)),
                            second ? static_cast<long>(AtomOf(display, second)) : 0,
                            ewmh::kSourcePager);
  return trap.Sync() == 0;
}

// A window that has no WM_PROTOCOLS property counts as not listing the protocol.
bool ListsProtocol(Display* display, Window window, Atom protocol) {
  Atom* raw = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, window, &raw, &count)) {
    return false;
  }
  XFreePtr<Atom> protocols(raw);
  for (int i = 0; i < count; ++i) {
    if (protocols.get()[i] == protocol) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsWindow(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  return Exists(display, window) && trap.Sync() == 0;
}

std::optional<WindowShowState> GetWindowShowState(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  XWindowAttributes attributes;
  if (window == 0 || !XGetWindowAttributes(display, window, &attributes)) {
    return std::nullopt;
  }
  WindowShowState show;
  // IsViewable requires every ancestor to be mapped as well, so a mapped client inside an unmapped
  // frame is not viewable.
  show.viewable = attributes.map_state == IsViewable;
  // WM_STATE is both the property's name and its type, so the atom is passed as the expected type.
  Atom wmState = AtomOf(display, "WM_STATE");
  auto icccm = ewmh::ReadLongs(display, window, "WM_STATE", wmState);
  if (trap.Sync() != 0) {
    return std::nullopt;
  }
  // The first item is the state; the property may be missing on a window that was never managed,
  // which leaves iconic false.
  show.iconic = icccm && !icccm->empty() && icccm->front() == IconicState;
  // Either source can mark the window iconic. If the window vanishes before this second query, the
  // answer gathered so far is still returned.
  if (auto net = GetNetWmState(display, window)) {
    show.iconic |= net->hidden;
    show.maximized = net->maximized;
  }
  return show;
}

std::optional<NetWmState> GetNetWmState(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return std::nullopt;
  }
  NetWmState state;
  auto atoms = ewmh::ReadLongs(display, window, "_NET_WM_STATE", XA_ATOM);
  // The sync comes before the test for a missing property, so a window that has gone gives nullopt
  // while a live one without the property gives the default state.
  if (trap.Sync() != 0) {
    return std::nullopt;
  }
  if (!atoms) {
    return state;  // never managed, or no state set
  }
  bool vertical = false;
  bool horizontal = false;
  for (unsigned long atom : *atoms) {
    vertical |= atom == AtomOf(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    horizontal |= atom == AtomOf(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    state.hidden |= atom == AtomOf(display, "_NET_WM_STATE_HIDDEN");
    state.above |= atom == AtomOf(display, "_NET_WM_STATE_ABOVE");
    state.below |= atom == AtomOf(display, "_NET_WM_STATE_BELOW");
    state.fullscreen |= atom == AtomOf(display, "_NET_WM_STATE_FULLSCREEN");
  }
  // A window listing only the VERT atom is stretched one way and stays maximized = false.
  state.maximized = vertical && horizontal;
  return state;
}

bool SetMaximized(Display* display, unsigned long window, bool on) {
  return ChangeState(display, window, on, "_NET_WM_STATE_MAXIMIZED_VERT",
                     "_NET_WM_STATE_MAXIMIZED_HORZ");
}

bool SetKeepAbove(Display* display, unsigned long window, bool on) {
  return ChangeState(display, window, on, "_NET_WM_STATE_ABOVE", nullptr);
}

bool SetKeepBelow(Display* display, unsigned long window, bool on) {
  return ChangeState(display, window, on, "_NET_WM_STATE_BELOW", nullptr);
}

bool Minimize(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return false;
  }
  XIconifyWindow(display, window, DefaultScreen(display));
  return trap.Sync() == 0;
}

bool ActivateWindow(Display* display, unsigned long window, unsigned long timestamp) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return false;
  }
  // Without support for the message, the window is mapped and raised directly; mapping also brings
  // back an iconic window, since that one is unmapped.
  if (ewmh::WindowManagerSupports(display, "_NET_ACTIVE_WINDOW")) {
    ewmh::SendToWindowManager(display, window, "_NET_ACTIVE_WINDOW", ewmh::kSourcePager,
                              static_cast<long>(timestamp));
  } else {
    XMapRaised(display, window);
  }
  return trap.Sync() == 0;
}

bool WithdrawWindow(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return false;
  }
  // Besides unmapping, Xlib sends the root a synthetic UnmapNotify, so the window manager also
  // notices when the window was already unmapped, as an iconic one is.
  XWithdrawWindow(display, window, DefaultScreen(display));
  return trap.Sync() == 0;
}

bool ShowWindow(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return false;
  }
  XMapWindow(display, window);
  return trap.Sync() == 0;
}

bool BeginMoveDrag(Display* display, unsigned long window, int rootX, int rootY, int button) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return false;
  }
  constexpr long kMoveResizeMove = 8;  // _NET_WM_MOVERESIZE_MOVE
  // Requests on one connection are handled in order, so the grab is gone before the window manager
  // can receive the message.
  XUngrabPointer(display, CurrentTime);
  ewmh::SendToWindowManager(display, window, "_NET_WM_MOVERESIZE", rootX, rootY, kMoveResizeMove,
                            button, ewmh::kSourcePager);
  return trap.Sync() == 0;
}

bool CloseWindow(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return false;
  }
  if (ewmh::WindowManagerSupports(display, "_NET_CLOSE_WINDOW")) {
    // Here the timestamp comes first and the source second, the reverse of _NET_ACTIVE_WINDOW.
    ewmh::SendToWindowManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime,
                              ewmh::kSourcePager);
  } else {
    // No window manager to ask: say WM_DELETE_WINDOW ourselves, as one would.
    Atom deleteWindow = AtomOf(display, "WM_DELETE_WINDOW");
    // A window that does not take part in WM_DELETE_WINDOW is left open and reported as false; it
    // is not killed.
    if (!ListsProtocol(display, window, deleteWindow)) {
      return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = AtomOf(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
  }
  return trap.Sync() == 0;
}

std::optional<uint32_t> GetWindowPid(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  if (!Exists(display, window)) {
    return std::nullopt;
  }
  auto pid = ewmh::ReadLongs(display, window, "_NET_WM_PID", XA_CARDINAL);
  // Clients set _NET_WM_PID themselves, so a live window may lack it; that gives nullopt, just as
  // a vanished window does.
  if (trap.Sync() != 0 || !pid || pid->empty()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(pid->front());
}

}  // namespace orvex::x11
