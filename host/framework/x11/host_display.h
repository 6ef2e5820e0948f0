#pragma once
// GDK's own Xlib connection, for calls about windows on the host's display.
#include <X11/Xlib.h>

namespace orvex::x11 {

// The Xlib display behind GDK's default display; null before GTK is initialised
// or when GDK does not use X11.
Display* HostDisplay();

}  // namespace orvex::x11
