// The harness's window observations, read from the X server over one
// connection of the test's own. Tests poll these many times a second; asking
// the server directly costs a round trip where starting xdotool or xwininfo
// cost a process each time.
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

// Xlib's map state and the harness's IsViewable() share a name.
constexpr int kMapStateViewable = IsViewable;
#undef IsViewable

namespace orvex::e2e {
namespace {

// Windows come and go while the tests look: a request about a window that
// has just gone fails, which is an answer ("no such window"), not a fault.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* Connection() {
  static Display* display = [] {
    XSetErrorHandler(IgnoreXError);
    return XOpenDisplay(nullptr);
  }();
  return display;
}

Atom Intern(const char* name) { return XInternAtom(Connection(), name, False); }

// The property's bytes (8-bit formats) or items (32-bit formats, as longs).
struct PropertyValue {
  Atom type = None;
  int format = 0;
  std::string bytes;
  std::vector<unsigned long> items;
};

std::optional<PropertyValue> ReadProperty(Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(Connection(), w, property, 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success ||
      type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  PropertyValue value{type, format, {}, {}};
  if (format == 8) value.bytes.assign(reinterpret_cast<char*>(data), count);
  if (format == 32) {
    // Xlib hands 32-bit items over as longs, sign-extended: keep the 32 bits.
    const auto* longs = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) value.items.push_back(longs[i] & 0xffffffffUL);
  }
  XFree(data);
  return value;
}

bool Viewable(Window w) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(Connection(), w, &attributes) != 0 &&
         attributes.map_state == kMapStateViewable;
}

// Every window for which `matches` holds, depth first, each window before
// its children, siblings bottom to top (the order xdotool's search prints).
void CollectWindows(Window w, const std::function<bool(Window)>& matches,
                    std::vector<unsigned long>& out) {
  if (matches(w)) out.push_back(w);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(Connection(), w, &root, &parent, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) CollectWindows(children[i], matches, out);
  if (children) XFree(children);
}

std::vector<unsigned long> WindowsWhere(const std::function<bool(Window)>& matches,
                                        bool onlyVisible) {
  std::vector<unsigned long> ids;
  Display* d = Connection();
  if (!d) return ids;
  CollectWindows(
      DefaultRootWindow(d), [&](Window w) { return matches(w) && (!onlyVisible || Viewable(w)); },
      ids);
  return ids;
}

std::string AtomName(Atom atom) {
  char* name = XGetAtomName(Connection(), atom);
  if (!name) return "";
  std::string text(name);
  XFree(name);
  return text;
}

Window ParentOf(Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(Connection(), w, &root, &parent, &children, &count) == 0) return None;
  if (children) XFree(children);
  return parent == root ? None : parent;
}

}  // namespace

bool HaveDisplay() { return Connection() != nullptr; }

std::vector<unsigned long> WindowsOfPid(pid_t pid, bool onlyVisible) {
  const Atom pidAtom = Intern("_NET_WM_PID");
  return WindowsWhere(
      [&](Window w) {
        const auto owner = ReadProperty(w, pidAtom);
        return owner && !owner->items.empty() &&
               owner->items.front() == static_cast<unsigned long>(pid);
      },
      onlyVisible);
}

std::vector<unsigned long> WindowsNamed(const std::string& name, NameMatch how, bool onlyVisible) {
  return WindowsWhere(
      [&](Window w) {
        const std::string title = WindowName(w);
        switch (how) {
          case NameMatch::Exact:
            return title == name;
          case NameMatch::Prefix:
            return title.rfind(name, 0) == 0;
          case NameMatch::Contains:
            return title.find(name) != std::string::npos;
        }
        return false;
      },
      onlyVisible);
}

std::vector<unsigned long> WindowsOfClass(const std::string& windowClass, bool onlyVisible) {
  return WindowsWhere(
      [&](Window w) {
        // WM_CLASS holds the instance name, then the class name, each ended by a NUL.
        const auto hint = ReadProperty(w, XA_WM_CLASS);
        if (!hint || hint->format != 8) return false;
        const std::string& both = hint->bytes;
        const size_t end = both.find('\0');
        return end != std::string::npos &&
               both.substr(end + 1, both.find('\0', end + 1) - end - 1) == windowClass;
      },
      onlyVisible);
}

std::string WindowProperty(unsigned long xid, const std::string& property) {
  if (!Connection()) return "";
  const auto value = ReadProperty(xid, Intern(property.c_str()));
  if (!value) return property + ":  not found.\n";
  const std::string type = AtomName(value->type);
  std::string items;
  if (value->format == 8) {
    std::string text = value->bytes;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    items = " = \"" + text + "\"";
  } else if (value->type == XA_WINDOW) {
    std::ostringstream ids;
    for (unsigned long id : value->items) ids << " 0x" << std::hex << id;
    return property + "(" + type + "): window id #" + ids.str() + "\n";
  } else {
    items = " =";
    for (size_t i = 0; i < value->items.size(); ++i) {
      items += i == 0 ? " " : ", ";
      items += value->type == XA_ATOM ? AtomName(value->items[i]) : std::to_string(value->items[i]);
    }
  }
  return property + "(" + type + ")" + items + "\n";
}

std::optional<unsigned long> WaitForVisibleWindow(pid_t pid) {
  std::optional<unsigned long> found;
  WaitUntil([&] {
    const auto ids = WindowsOfPid(pid, true);
    if (!ids.empty()) found = ids.front();
    return found.has_value();
  });
  return found;
}

std::string WindowName(unsigned long xid) {
  if (!Connection()) return "";
  if (auto name = ReadProperty(xid, Intern("_NET_WM_NAME")); name && name->format == 8)
    return name->bytes;
  if (auto name = ReadProperty(xid, XA_WM_NAME); name && name->format == 8) return name->bytes;
  return "";
}

bool IsViewable(unsigned long xid) { return Connection() && Viewable(xid); }

std::optional<Geometry> WindowGeometry(unsigned long xid) {
  Display* d = Connection();
  XWindowAttributes attributes{};
  if (!d || XGetWindowAttributes(d, xid, &attributes) == 0) return std::nullopt;
  int left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(d, xid, DefaultRootWindow(d), 0, 0, &left, &top, &child);
  return Geometry{left, top, attributes.width, attributes.height, attributes.depth};
}

bool HasInputFocus(unsigned long xid) {
  Display* d = Connection();
  if (!d) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  for (Window w = focus; w != None && w != PointerRoot; w = ParentOf(w))
    if (w == xid) return true;
  return false;
}

void Activate(unsigned long xid) {
  Display* d = Connection();
  if (!d) return;
  // Asked of the window manager as a pager would (source 2), which it obeys
  // without focus-stealing checks.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(d);
  // Keys typed next go where the server's input focus is: wait for it to be
  // in the window, so that what the test types reaches it.
  WaitUntil([&] { return HasInputFocus(xid); });
}

std::pair<int, int> ScreenSize() {
  Display* d = Connection();
  if (!d) return {0, 0};
  return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

size_t WindowPixelsDigest(unsigned long xid) {
  Display* d = Connection();
  XWindowAttributes attributes{};
  if (!d || XGetWindowAttributes(d, xid, &attributes) == 0 ||
      attributes.map_state != kMapStateViewable)
    return 0;
  XImage* image = XGetImage(d, xid, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 0;
  const size_t digest = std::hash<std::string_view>{}(std::string_view(
      image->data,
      static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height)));
  XDestroyImage(image);
  return digest;
}

bool WaitForStillPixels(unsigned long xid, std::chrono::milliseconds quiet) {
  size_t last = 0;
  auto since = std::chrono::steady_clock::now();
  return WaitUntil([&] {
    const size_t now = WindowPixelsDigest(xid);
    if (now == 0 || now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
      return false;
    }
    return std::chrono::steady_clock::now() - since >= quiet;
  });
}

unsigned long RootWindowId() {
  Display* d = Connection();
  return d ? DefaultRootWindow(d) : 0;
}

}  // namespace orvex::e2e
