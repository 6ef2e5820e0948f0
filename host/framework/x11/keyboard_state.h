#pragma once
// Which keys are held right now, asked of the X server (XQueryKeymap), not
// tracked from key events.
#include <X11/Xlib.h>

namespace orvex::x11 {

bool IsAltHeld(Display* display);
bool IsAltF4Held(Display* display);

// On the host's display when GTK runs, else on a connection of their own.
bool IsAltHeld();
bool IsAltF4Held();

}  // namespace orvex::x11
