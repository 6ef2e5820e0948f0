/*
 * Turns the compiled-in resource bundle into layouts, styles, icons and pictures for the windows.
 * InstallResources must run first, as it registers the bundle that the other lookups read.
 * LoadLayout brings in the remaining styles when a layout beyond the first page is asked for, and
 * FindControl then picks widgets out of the builder. Prebuilt pictures are checked and cached
 * once, then drawn from the cache by a "draw" handler.
 */
#include "uninstaller/app/ui/resources.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "uninstaller/app/core/resource_table.h"
#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/text/convert.h"

extern "C" GResource* orvex_uninstaller_get_resource(void);

namespace orvex::uninstaller {

namespace {

void AddStyles(const std::string& resourcePath) {
  // The screen keeps its own reference to the provider, so this one can be dropped on return.
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_resource(provider.get(), resourcePath.c_str());
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A picture over the resource's bytes, which stay referenced as long as it.
struct Prebuilt {
  // Declared before the surface so that it is destroyed after it: the surface reads these bytes
  // without copying them.
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes{nullptr, &g_bytes_unref};
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
      nullptr, &cairo_surface_destroy};
};

// Expects four 32-bit words in the machine's byte order, the first three being width, height and
// stride, followed by the pixel rows. Any failed check returns a picture whose surface is null.
Prebuilt LoadPrebuilt(const char* resourcePath) {
  Prebuilt picture;
  picture.bytes.reset(g_resources_lookup_data(resourcePath, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!picture.bytes) return picture;
  gsize size = 0;
  const auto* data =
      static_cast<const unsigned char*>(g_bytes_get_data(picture.bytes.get(), &size));
  uint32_t header[4] = {};
  if (data == nullptr || size < sizeof header) return picture;
  std::memcpy(header, data, sizeof header);
  const uint32_t width = header[0], height = header[1], stride = header[2];
  // A picture 100 wide and 50 high needs a stride of 400 and at least 20000 bytes after the
  // 16-byte header. The 8192 limit keeps the casts to int in range, the size test above keeps the
  // subtraction from wrapping, and the pixels must be aligned because cairo reads them as 32-bit
  // values.
  const bool sane = width > 0 && height > 0 && width <= 8192 && height <= 8192 &&
                    static_cast<int>(stride) == cairo_format_stride_for_width(
                                                    CAIRO_FORMAT_ARGB32, static_cast<int>(width)) &&
                    size - sizeof header >= static_cast<gsize>(height) * stride &&
                    reinterpret_cast<uintptr_t>(data + sizeof header) % alignof(uint32_t) == 0;
  if (!sane) return picture;
  // cairo only reads a source surface; the bytes are the executable's own.
  picture.surface.reset(cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(data + sizeof header), CAIRO_FORMAT_ARGB32,
      static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride)));
  return picture;
}

// A picture strip of equal frames side by side; a widget shows the frame of
// its state.
struct Strip {
  const char* resourcePath;
  int frames;
};

// Disabled outranks pressed, and pressed outranks hover, when several flags are set. A frame the
// strip lacks falls back to the first: with 3 frames, a disabled widget gives 3 and so shows frame
// 0.
int FrameOf(GtkStateFlags state, int frames) {
  int frame = 0;
  if (state & GTK_STATE_FLAG_INSENSITIVE)
    frame = 3;
  else if (state & GTK_STATE_FLAG_ACTIVE)
    frame = 2;
  else if (state & GTK_STATE_FLAG_PRELIGHT)
    frame = 1;
  return frame < frames ? frame : 0;
}

gboolean PaintStrip(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* strip = static_cast<const Strip*>(data);
  cairo_surface_t* picture = PrebuiltPicture(strip->resourcePath);
  if (picture == nullptr) return FALSE;
  const double frameWidth = cairo_image_surface_get_width(picture) / double(strip->frames);
  const double height = cairo_image_surface_get_height(picture);
  const int frame = FrameOf(gtk_widget_get_state_flags(widget), strip->frames);
  cairo_save(cr);
  // Clips in widget units, before the scaling, so that the neighbouring frames do not show outside
  // the widget.
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget));
  cairo_clip(cr);
  cairo_scale(cr, gtk_widget_get_allocated_width(widget) / frameWidth,
              gtk_widget_get_allocated_height(widget) / height);
  // The offset is in picture pixels, as the scale is already set. In a strip 300 wide with 3
  // frames, frame 2 is shifted by -200, which puts columns 200 to 300 over the widget.
  cairo_set_source_surface(cr, picture, -frame * frameWidth, 0);
  cairo_paint(cr);
  // Undoes the clip and scale before the widget draws itself with the same context.
  cairo_restore(cr);
  return FALSE;  // the widget's own drawing follows
}

void RedrawOnStateChange(GtkWidget* widget, GtkStateFlags, gpointer) {
  gtk_widget_queue_draw(widget);
}

}  // namespace

// A failed load is cached as well, as an entry without a surface, so it is not tried again at each
// draw. The map owns the surface; callers must not destroy it.
cairo_surface_t* PrebuiltPicture(const char* resourcePath) {
  static std::map<std::string, Prebuilt, std::less<>> pictures;
  auto found = pictures.find(std::string_view(resourcePath));
  if (found == pictures.end())
    found = pictures.emplace(resourcePath, LoadPrebuilt(resourcePath)).first;
  cairo_surface_t* surface = found->second.surface.get();
  return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS ? surface : nullptr;
}

void PaintPrebuiltPicture(GtkWidget* widget, const char* resourcePath) {
  PaintPrebuiltStrip(widget, resourcePath, 1);
}

void PaintPrebuiltStrip(GtkWidget* widget, const char* resourcePath, int frames) {
  if (widget == nullptr || frames < 1) return;
  // Loads the picture now, so the first draw finds it in the cache and a missing one leaves the
  // widget without a handler.
  if (PrebuiltPicture(resourcePath) == nullptr) {
    orvex::util::process_detail::WriteDebugLine(L"no picture: " +
                                                orvex::util::Utf8ToWide(resourcePath));
    return;
  }
  // The Strip belongs to the signal connection and is deleted with it; it stores the path pointer,
  // not a copy of the text.
  g_signal_connect_data(
      widget, "draw", G_CALLBACK(PaintStrip), new Strip{resourcePath, frames},
      [](gpointer strip, GClosure*) { delete static_cast<Strip*>(strip); }, GConnectFlags{});
  // A state that changes no style would not be redrawn otherwise.
  if (frames > 1)
    g_signal_connect(widget, "state-flags-changed", G_CALLBACK(RedrawOnStateChange), nullptr);
}

void InstallResources() {
  // Must precede AddStyles, which looks its CSS up among the registered resources.
  g_resources_register(orvex_uninstaller_get_resource());
  AddStyles(std::string(kResourcePrefix) + "uidef/start_page.css");
}

void InstallAllStyles() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const char* reference : {"UIDEF:XML_INIT", "values:skin"})
    if (const auto path = ResolveReference(reference)) AddStyles(*path);
}

GObjectPtr<GtkBuilder> LoadLayout(std::string_view reference) {
  // These two layouts are the ones built before the window is first shown, so they alone do not
  // trigger the costly parsing.
  if (reference != "LAYOUT:XML_MAINWND" && reference != "LAYOUT:page_begin_uninstall")
    InstallAllStyles();
  const auto path = ResolveReference(reference);
  if (!path) {
    orvex::util::process_detail::WriteDebugLine(L"no layout: " +
                                                orvex::util::Utf8ToWide(std::string(reference)));
    return nullptr;
  }
  // GTK ends the program if this resource is missing or does not parse, so a reference that
  // resolves must name a valid layout.
  return GObjectPtr<GtkBuilder>(gtk_builder_new_from_resource(path->c_str()));
}

// Accepts a null builder, so the result of a failed LoadLayout can be passed straight in. The
// widget is borrowed: the caller gets no reference of its own.
GtkWidget* FindControl(GtkBuilder* layout, const char* name) {
  if (!layout) return nullptr;
  GObject* object = gtk_builder_get_object(layout, name);
  return object && GTK_IS_WIDGET(object) ? GTK_WIDGET(object) : nullptr;
}

void SetProgramIcon(GtkWindow* window) {
  GList* icons = nullptr;
  for (const char* size : {"16", "32", "48", "128"}) {
    const std::string path = std::string(kResourcePrefix) + "icon/logo_" + size + ".png";
    // A size that cannot be loaded is left out, and the others are still used.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) {
      icons = g_list_append(icons, pixbuf);
    }
  }
  gtk_window_set_icon_list(window, icons);
  // The window holds its own references to the pixbufs, so the list and the references taken here
  // are released.
  g_list_free_full(icons, g_object_unref);
}

}  // namespace orvex::uninstaller
