/*
 * Inspects and controls X11 windows through short-lived display connections. The public functions
 * open a display, set an error trap on it and then send their requests; those that take a window
 * first check that it exists. Properties are read through one helper, and window manager requests
 * go as client messages to the root window. The trap must be destroyed before its display closes,
 * so it is declared after the display. Because traps share one process-wide handler and counter,
 * these functions run one at a time across threads.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "uninstaller/util/paths/window_helpers.h"

namespace orvex::util {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

// Xlib's error handler is process-wide. While a helper talks to the server,
// errors (a window that vanished) are counted instead of ending the process;
// the mutex keeps two helpers from swapping the handler under each other.
std::mutex g_error_mutex;
// Read and written only while g_error_mutex is held by a trap, except that CountError changes it
// from within Xlib calls. Each trap starts it again at zero.
int g_error_count = 0;

int CountError(Display*, XErrorEvent*) {
  ++g_error_count;
  return 0;
}

// Holds the mutex for its whole lifetime: lock_ is taken before the constructor body runs and
// released after the destructor body. The mutex is not recursive, so a thread must not create a
// second trap while one is alive.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display), lock_(g_error_mutex) {
    // Xlib queues requests and errors arrive later. Syncing first delivers errors from earlier
    // requests on this connection to the previous handler, not to the new count.
    XSync(display_, False);
    g_error_count = 0;
    previous_ = XSetErrorHandler(CountError);
  }
  ~ErrorTrap() {
    // Flushes the remaining requests and collects their errors while CountError is still
    // installed. Without this, a late error could reach the previous handler, and Xlib's default
    // one ends the process.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // True when no request failed since the trap was set.
  bool Clean() {
    // Waits for the server to process what was sent; otherwise the count could be read before an
    // error has arrived.
    XSync(display_, False);
    return g_error_count == 0;
  }

 private:
  Display* display_;
  std::lock_guard<std::mutex> lock_;
  XErrorHandler previous_ = nullptr;
};

DisplayPtr OpenDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

// Call this under an ErrorTrap, because asking about a vanished window raises BadWindow. The
// answer holds only for the moment of the call, as another program can destroy the window right
// after it.
bool WindowExists(Display* display, Window window) {
  if (window == 0) return false;
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0;
}

std::vector<unsigned long> ReadCardinals(Display* display, Window window, const char* property,
                                         Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  const Atom atom = XInternAtom(display, property, False);
  // The length 1024 is in 32-bit units, so at most 1024 values are read. An absent property
  // reports format 0, and one of another type returns no items, so both end as an empty vector.
  if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual_type, &format, &count,
                         &after, &raw) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (!data || format != 32) return {};
  // Format-32 properties come back as longs, whatever their size on the wire.
  const auto* values = reinterpret_cast<const unsigned long*>(data.get());
  return std::vector<unsigned long>(values, values + count);
}

bool HasAtom(Display* display, Window window, const char* property, const char* value) {
  const Atom wanted = XInternAtom(display, value, False);
  const auto atoms = ReadCardinals(display, window, property, XA_ATOM);
  return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

bool IsMinimised(Display* display, Window window) {
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  // The WM_STATE property has a type that is also called WM_STATE, so one atom serves for both.
  // Its first value is the state.
  const auto state = ReadCardinals(display, window, "WM_STATE", wm_state);
  if (!state.empty() && state[0] == IconicState) return true;
  // Second test, for window managers that mark a minimised window through the _NET_WM_STATE list.
  return HasAtom(display, window, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
}

void SendRootMessage(Display* display, Window window, const char* type, long a0, long a1, long a2) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = a0;
  event.xclient.data.l[1] = a1;
  event.xclient.data.l[2] = a2;
  // The window manager selects substructure events on the root, so this mask delivers the message
  // to it and not to the window named inside. Data fields that are not set stay zero from the
  // initialiser.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void SetAbove(Display* display, Window window, bool above) {
  constexpr long kRemove = 0;
  constexpr long kAdd = 1;
  SendRootMessage(display, window, "_NET_WM_STATE", above ? kAdd : kRemove,
                  static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False)), 0);
}

// Walks the tree from the root at depth 0. Windows at depths 1 and 2 are tested too, but the
// children of depth 2 are not visited. Matches are appended parent first.
void CollectDesktopWindows(Display* display, Window window, int depth,
                           const std::vector<int>& process_ids, std::vector<NativeWindow>& out) {
  if (HasAtom(display, window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP")) {
    const auto pid = ReadCardinals(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.empty() && std::find(process_ids.begin(), process_ids.end(),
                                  static_cast<int>(pid[0])) != process_ids.end()) {
      out.push_back(window);
    }
  }
  // Top-level windows sit below the root, or one level lower inside the frame
  // a reparenting window manager gives them.
  if (depth >= 2) return;
  Window root = 0;
  Window parent = 0;
  Window* raw_children = nullptr;
  unsigned int count = 0;
  // A window that vanished during the walk fails here and ends only its own branch.
  if (!XQueryTree(display, window, &root, &parent, &raw_children, &count)) return;
  std::unique_ptr<Window, XFreeDeleter> children(raw_children);
  for (unsigned int i = 0; i < count; ++i) {
    CollectDesktopWindows(display, children.get()[i], depth + 1, process_ids, out);
  }
}

}  // namespace

int BringWindowToFront(NativeWindow window, bool show) {
  DisplayPtr display = OpenDisplay();
  if (!display) return 0;
  Display* d = display.get();
  ErrorTrap trap(d);
  if (!WindowExists(d, window)) return 0;
  // Activation by a pager-like source (2) restores an iconified window and is
  // not refused by focus-stealing prevention.
  constexpr long kSourcePager = 2;
  // Mapping an iconified window asks for its normal state again, even when show is false.
  if (IsMinimised(d, window)) XMapWindow(d, window);
  SendRootMessage(d, window, "_NET_ACTIVE_WINDOW", kSourcePager, CurrentTime, 0);
  XRaiseWindow(d, window);
  SetAbove(d, window, true);
  if (show) XMapWindow(d, window);
  // Removing the above state last leaves the window in the normal layer. The add and the remove
  // must stay in this order, or the window would remain on top.
  SetAbove(d, window, false);
  // This counts protocol errors only. A window manager that ignores the messages causes none, so 1
  // does not prove that the window moved.
  return trap.Clean() ? 1 : 0;
}

NativeWindow GetOwnerWindow(NativeWindow window) {
  DisplayPtr display = OpenDisplay();
  if (!display) return 0;
  Display* d = display.get();
  ErrorTrap trap(d);
  if (!WindowExists(d, window)) return 0;
  Window owner = 0;
  if (XGetTransientForHint(d, window, &owner) && owner != 0) return owner;
  const Window root = DefaultRootWindow(d);
  const Atom wm_state = XInternAtom(d, "WM_STATE", False);
  // The window manager puts WM_STATE on the client windows it manages. Their tree parent may be
  // just a decoration frame, so the root is returned in its place.
  if (!ReadCardinals(d, window, "WM_STATE", wm_state).empty()) return root;
  Window tree_root = 0;
  Window parent = 0;
  Window* raw_children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, window, &tree_root, &parent, &raw_children, &count)) return 0;
  std::unique_ptr<Window, XFreeDeleter> children(raw_children);
  // The root window itself has no parent, so it yields 0 here unless an earlier check answered.
  return parent;
}

std::vector<NativeWindow> FindDesktopTypeWindows(const std::vector<int>& process_ids) {
  std::vector<NativeWindow> found;
  if (process_ids.empty()) return found;
  DisplayPtr display = OpenDisplay();
  if (!display) return found;
  // Windows can disappear while the tree is being read. The trap absorbs those errors, and the
  // matches found so far are still returned.
  ErrorTrap trap(display.get());
  CollectDesktopWindows(display.get(), DefaultRootWindow(display.get()), 0, process_ids, found);
  return found;
}

bool HideWindow(NativeWindow window) {
  DisplayPtr display = OpenDisplay();
  if (!display) return false;
  Display* d = display.get();
  ErrorTrap trap(d);
  if (!WindowExists(d, window)) return false;
  // Withdrawing unmaps the window and also sends a synthetic UnmapNotify to the root. That tells
  // the window manager to let go even of an iconified window, which is already unmapped and would
  // cause no real event.
  XWithdrawWindow(d, window, DefaultScreen(d));
  return trap.Clean();
}

}  // namespace orvex::util
