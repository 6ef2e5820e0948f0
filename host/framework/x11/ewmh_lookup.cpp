/*
 * Lists top-level windows and finds one by class and title. The search builds a single candidate
 * list, managed windows first and the root's children after, then questions each in turn and stops
 * at the first match. A window in both lists is merely asked twice. Each candidate gets its own
 * error trap, so one that vanishes is skipped without spoiling the rest.
 */
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "host/framework/x11/ewmh.h"
#include "host/framework/x11/ewmh_common.h"
#include "host/framework/x11/x11_display.h"
#include "host/framework/x11/x11_error_trap.h"

namespace orvex::x11 {
namespace {

// A window without WM_CLASS gives nullopt, which compares unequal to every string. Both strings of
// the hint are allocated by Xlib, so the unused name is wrapped too, just to free it.
std::optional<std::string> ClassOf(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) {
    return std::nullopt;
  }
  XFreePtr<char> name(hint.res_name);
  XFreePtr<char> cls(hint.res_class);
  return std::string(cls ? cls.get() : "");
}

// The EWMH title in UTF-8 when set, else the ICCCM one.
std::optional<std::string> TitleOf(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  Atom utf8 = ewmh::AtomOf(display, "UTF8_STRING");
  if (XGetWindowProperty(display, window, ewmh::AtomOf(display, "_NET_WM_NAME"), 0, 1024, False,
                         utf8, &type, &format, &items, &after, &raw) == Success) {
    XFreePtr<unsigned char> data(raw);
    // When _NET_WM_NAME is absent the call still succeeds, with type None, and control falls
    // through to WM_NAME.
    if (type == utf8 && format == 8) {
      return std::string(reinterpret_cast<const char*>(data.get()), items);
    }
  }
  char* name = nullptr;
  if (!XFetchName(display, window, &name)) {
    return std::nullopt;
  }
  XFreePtr<char> owned(name);
  return std::string(name);
}

}  // namespace

std::vector<unsigned long> ListClientWindows(Display* display) {
  ScopedErrorTrap trap(display);
  auto windows =
      ewmh::ReadLongs(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
  if (trap.Sync() != 0 || !windows) {
    return {};
  }
  return *windows;
}

unsigned long FindTopLevelWindow(Display* display, const std::string& className,
                                 const std::string& title) {
  // Managed windows first; then the root's own children, where a withdrawn
  // (hidden) top-level window waits, as a hidden window is found elsewhere.
  std::vector<unsigned long> candidates = ListClientWindows(display);
  {
    ScopedErrorTrap trap(display);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      XFreePtr<Window> owned(children);
      // The ids are copied before the holder frees Xlib's array.
      candidates.insert(candidates.end(), children, children + count);
    }
    trap.Sync();
  }
  for (unsigned long window : candidates) {
    // A window may vanish between the list and the questions about it.
    ScopedErrorTrap trap(display);
    bool classMatches = className.empty() || ClassOf(display, window) == className;
    // The title is fetched only once the class has matched, which spares requests to the server
    // for most candidates.
    bool titleMatches = classMatches && (title.empty() || TitleOf(display, window) == title);
    // Sync must come before the match is accepted: an error raised by either question rules this
    // window out.
    if (trap.Sync() == 0 && classMatches && titleMatches) {
      return window;
    }
  }
  return 0;
}

}  // namespace orvex::x11
