/*
 * Borrows the Xlib connection of GDK's default display; GDK owns it, so callers must not close it.
 */
#include "host/framework/x11/host_display.h"

#include <gdk/gdkx.h>

namespace orvex::x11 {

Display* HostDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    return nullptr;
  }
  return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace orvex::x11
