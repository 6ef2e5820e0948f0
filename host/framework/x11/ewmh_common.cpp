/*
 * Reads 32-bit window properties and sends client messages to the root window for the other EWMH
 * helpers. Nothing here traps X errors: the calling code holds a ScopedErrorTrap and syncs it,
 * because an error from XSendEvent arrives only later.
 */
#include "host/framework/x11/ewmh_common.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "host/framework/x11/x11_display.h"

namespace orvex::x11::ewmh {

Atom AtomOf(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::optional<std::vector<unsigned long>> ReadLongs(Display* display, Window window,
                                                    const char* property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  // Reads at most 4096 items from the start of the property.
  if (XGetWindowProperty(display, window, AtomOf(display, property), 0, 4096, False, type,
                         &actualType, &format, &items, &after, &raw) != Success) {
    return std::nullopt;
  }
  XFreePtr<unsigned char> data(raw);
  // An absent property also returns Success, but with type None, and one of another type reports
  // its real type; both become nullopt. A property that exists with no items gives an empty vector
  // instead, so callers test for that before using front().
  if (actualType != type || format != 32) {
    return std::nullopt;
  }
  const auto* values = reinterpret_cast<const unsigned long*>(data.get());
  return std::vector<unsigned long>(values, values + items);
}

void SendToWindowManager(Display* display, Window window, const char* messageType, long l0, long l1,
                         long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = AtomOf(display, messageType);
  event.xclient.format = 32;
  long data[5] = {l0, l1, l2, l3, l4};
  std::copy(data, data + 5, event.xclient.data.l);
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool WindowManagerSupports(Display* display, const char* atomName) {
  auto supported = ReadLongs(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM);
  if (!supported) {
    return false;
  }
  Atom wanted = AtomOf(display, atomName);
  return std::find(supported->begin(), supported->end(), wanted) != supported->end();
}

}  // namespace orvex::x11::ewmh
