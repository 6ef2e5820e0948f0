#pragma once
// The program's icon: a PNG named after the program, shipped beside it
// ("Orvex.png" beside "Orvex"), set on every window. Loaded once.
#include <gtk/gtk.h>

namespace orvex {

// The icon, or null when the file is missing or unreadable (windows then
// keep the window manager's default).
GdkPixbuf* ProgramIcon();
void ApplyProgramIcon(GtkWindow* window);

}  // namespace orvex
