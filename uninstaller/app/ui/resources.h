#pragma once
// The compiled-in resources: layouts built by reference, the styles of the
// UI definition and the skin list, and finding a control by its name.
#include <gtk/gtk.h>

#include <string_view>

#include "uninstaller/app/ui/gtk_holders.h"

namespace orvex::uninstaller {

// Registers the compiled-in resource bundle and installs, for the whole
// screen, the styles the main window's start page is drawn with. Once, after
// gtk_init.
void InstallResources();

// Installs the rest: the UI definition's and the skin list's CSS (fonts,
// later pages, message box). Parsing them costs more than the start page's
// whole set-up, so it waits until the window is up, or until a layout needs
// it (LoadLayout sees to that). Idempotent.
void InstallAllStyles();

// A builder holding the layout a "LAYOUT:NAME" reference names, with every
// style installed but for the main window and its start page; null (and a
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

// The same for a strip of `frames` equal pictures side by side, in the order
// normal, hover, pressed, disabled: the widget shows the frame of its state
// (the first for a state the strip lacks), stretched over it. Such a widget
// takes the "prebuilt" style class beside "skin", so that no theme picture
// covers it.
void PaintPrebuiltStrip(GtkWidget* widget, const char* resourcePath, int frames);

}  // namespace orvex::uninstaller
