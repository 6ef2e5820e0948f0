/*
 * Tests the widget's screen, or the default screen for a null widget; having no screen gives
 * false.
 */
#include "host/framework/x11/transparency.h"

namespace orvex::x11 {

bool ScreenSupportsTransparency(GtkWidget* widget) {
  GdkScreen* screen = widget ? gtk_widget_get_screen(widget) : gdk_screen_get_default();
  return screen && gdk_screen_get_rgba_visual(screen) != nullptr &&
         gdk_screen_is_composited(screen);
}

}  // namespace orvex::x11
