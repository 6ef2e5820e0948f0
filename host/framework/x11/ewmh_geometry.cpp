/*
 * Translates between the client area that X reports and the outer frame that callers work with,
 * using the window manager's frame extents. GetWindowFrameRect adds the extents and
 * MoveResizeWindow takes them off again, so a rectangle read from one can be handed to the other.
 * GetWorkArea reads its rectangle from root window properties instead.
 */
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "host/framework/x11/ewmh.h"
#include "host/framework/x11/ewmh_common.h"
#include "host/framework/x11/x11_error_trap.h"

namespace orvex::x11 {
namespace {

// The member order follows the property's own order (left, right, top, bottom), which the
// positional initialisation in ReadFrameExtents depends on.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The decorations the window manager puts around the window; none for an
// undecorated or unmanaged window.
FrameExtents ReadFrameExtents(Display* display, Window window) {
  auto values = ewmh::ReadLongs(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (!values || values->size() < 4) {
    return {};
  }
  auto at = [&](int i) { return static_cast<int>((*values)[i]); };
  return {at(0), at(1), at(2), at(3)};
}

// _NET_MOVERESIZE_WINDOW flags: gravity in bits 0-7, x/y/width/height present
// in bits 8-11, source indication in bits 12-15.
constexpr long kMoveResizeAll = (1L << 8) | (1L << 9) | (1L << 10) | (1L << 11);

}  // namespace

std::optional<WindowRect> GetWindowFrameRect(Display* display, unsigned long window) {
  ScopedErrorTrap trap(display);
  XWindowAttributes attributes;
  if (window == 0 || !XGetWindowAttributes(display, window, &attributes)) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  Window child = None;
  // The attributes' x and y are relative to the parent, which is the frame window once the window
  // manager has reparented the client, so the origin is translated to root coordinates.
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
  FrameExtents frame = ReadFrameExtents(display, window);
  if (trap.Sync() != 0) {
    return std::nullopt;
  }
  // With the client at (105, 130) sized 800x600 and extents left 5, right 5, top 30, bottom 5, the
  // frame is (100, 100) sized 810x635.
  return WindowRect{x - frame.left, y - frame.top, attributes.width + frame.left + frame.right,
                    attributes.height + frame.top + frame.bottom};
}

bool MoveResizeWindow(Display* display, unsigned long window, const WindowRect& target) {
  ScopedErrorTrap trap(display);
  XWindowAttributes attributes;
  if (window == 0 || !XGetWindowAttributes(display, window, &attributes)) {
    return false;
  }
  // The window manager sizes the client area; the frame's share comes off.
  FrameExtents frame = ReadFrameExtents(display, window);
  // The same numbers backwards: 810 - 5 - 5 = 800 wide and 635 - 30 - 5 = 600 high. The floor of 1
  // matters because X rejects a zero width or height with BadValue.
  int width = std::max(1, target.width - frame.left - frame.right);
  int height = std::max(1, target.height - frame.top - frame.bottom);
  if (ewmh::WindowManagerSupports(display, "_NET_MOVERESIZE_WINDOW")) {
    // NorthWest gravity: x and y name the frame's outer top-left corner.
    ewmh::SendToWindowManager(display, window, "_NET_MOVERESIZE_WINDOW",
                              NorthWestGravity | kMoveResizeAll | (ewmh::kSourcePager << 12),
                              target.left, target.top, width, height);
  } else {
    XMoveResizeWindow(display, window, target.left, target.top, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
  }
  return trap.Sync() == 0;
}

std::optional<WindowRect> GetWorkArea(Display* display) {
  ScopedErrorTrap trap(display);
  Window root = DefaultRootWindow(display);
  auto areas = ewmh::ReadLongs(display, root, "_NET_WORKAREA", XA_CARDINAL);
  auto current = ewmh::ReadLongs(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  std::size_t desktop = current && !current->empty() ? current->front() : 0;
  // The property holds four values per desktop. For desktop 1 it must have at least 8, and items 4
  // to 7 are used; an unknown current desktop counts as 0.
  if (trap.Sync() == 0 && areas && areas->size() >= (desktop + 1) * 4) {
    auto at = [&](std::size_t i) { return static_cast<int>((*areas)[desktop * 4 + i]); };
    return WindowRect{at(0), at(1), at(2), at(3)};
  }
  Screen* screen = DefaultScreenOfDisplay(display);
  return WindowRect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
}

}  // namespace orvex::x11
