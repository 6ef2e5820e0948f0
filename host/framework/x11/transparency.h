#pragma once
#include <gtk/gtk.h>

namespace orvex::x11 {

// True when per-pixel alpha will show: the widget's screen has an RGBA visual
// and a compositing manager runs. Without either a transparent window would
// be drawn black, so callers fall back to an opaque one.
bool ScreenSupportsTransparency(GtkWidget* widget);

}  // namespace orvex::x11
