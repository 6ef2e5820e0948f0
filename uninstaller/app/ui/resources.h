#pragma once
// The compiled-in resources: layouts built by reference, the styles of the
// UI definition and the skin list, and finding a control by its name.
#include <gtk/gtk.h>

#include <string_view>

#include "uninstaller/app/ui/gtk_holders.h"

namespace orvex::uninstaller {

// Registers the compiled-in resource bundle and installs the CSS of the UI
// definition and of the skin list for the whole screen. Once, after gtk_init.
void InstallResources();

// A builder holding the layout a "LAYOUT:NAME" reference names; null (and a
// debug line) when the reference resolves to nothing.
GObjectPtr<GtkBuilder> LoadLayout(std::string_view reference);

// The control of that name in the builder's layout, or null.
GtkWidget* FindControl(GtkBuilder* layout, const char* name);

// The program icon in its sizes ("ICON:ICON_LOGO").
void SetProgramIcon(GtkWindow* window);

// A picture kept in cairo's own pixel layout (an ".argb32" resource of the
// artwork), wrapped without a copy and kept for the life of the program; null
// when the resource is missing or not such a picture.
cairo_surface_t* PrebuiltPicture(const char* resourcePath);

// The widget shows that picture stretched over it, beneath anything it draws
// itself. A window-sized picture costs nothing before it is painted, where a
// style's background image is converted while the window is being set up.
// `resourcePath` must outlive the widget.
void PaintPrebuiltPicture(GtkWidget* widget, const char* resourcePath);

}  // namespace orvex::uninstaller
