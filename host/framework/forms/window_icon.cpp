/*
 * Loads the program's PNG on first use and hands the same cached pixbuf to each window that asks.
 */
#include "host/framework/forms/window_icon.h"

#include "host/core/log/program_location.h"
#include "host/framework/glib_holders.h"

namespace orvex {

GdkPixbuf* ProgramIcon() {
  static GObjectPtr<GdkPixbuf> icon = [] {
    const std::string path = (ProgramFolder() / (ProgramBaseName() + ".png")).string();
    GError* error = nullptr;
    GObjectPtr<GdkPixbuf> loaded(gdk_pixbuf_new_from_file(path.c_str(), &error));
    // Frees the GError of a failed load; the null icon is cached too, so later calls don't retry.
    GErrorPtr errorHolder(error);
    return loaded;
  }();
  return icon.get();
}

void ApplyProgramIcon(GtkWindow* window) {
  if (GdkPixbuf* icon = ProgramIcon()) gtk_window_set_icon(window, icon);
}

}  // namespace orvex
