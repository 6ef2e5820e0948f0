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

void AddStyles(const char* reference) {
  const auto path = ResolveReference(reference);
  if (!path) return;
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_resource(provider.get(), path->c_str());
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A picture over the resource's bytes, which stay referenced as long as it.
struct Prebuilt {
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes{nullptr, &g_bytes_unref};
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
      nullptr, &cairo_surface_destroy};
};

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

gboolean PaintPicture(GtkWidget* widget, cairo_t* cr, gpointer resourcePath) {
  cairo_surface_t* picture = PrebuiltPicture(static_cast<const char*>(resourcePath));
  if (picture == nullptr) return FALSE;
  const double width = cairo_image_surface_get_width(picture);
  const double height = cairo_image_surface_get_height(picture);
  cairo_save(cr);
  cairo_scale(cr, gtk_widget_get_allocated_width(widget) / width,
              gtk_widget_get_allocated_height(widget) / height);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;  // the widget's own drawing follows
}

}  // namespace

cairo_surface_t* PrebuiltPicture(const char* resourcePath) {
  static std::map<std::string, Prebuilt, std::less<>> pictures;
  auto found = pictures.find(std::string_view(resourcePath));
  if (found == pictures.end())
    found = pictures.emplace(resourcePath, LoadPrebuilt(resourcePath)).first;
  cairo_surface_t* surface = found->second.surface.get();
  return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS ? surface : nullptr;
}

void PaintPrebuiltPicture(GtkWidget* widget, const char* resourcePath) {
  if (widget == nullptr) return;
  if (PrebuiltPicture(resourcePath) == nullptr) {
    orvex::util::process_detail::WriteDebugLine(L"no picture: " +
                                                orvex::util::Utf8ToWide(resourcePath));
    return;
  }
  g_signal_connect(widget, "draw", G_CALLBACK(PaintPicture), const_cast<char*>(resourcePath));
}

void InstallResources() {
  g_resources_register(orvex_uninstaller_get_resource());
  AddStyles("UIDEF:XML_INIT");
  AddStyles("values:skin");
}

GObjectPtr<GtkBuilder> LoadLayout(std::string_view reference) {
  const auto path = ResolveReference(reference);
  if (!path) {
    orvex::util::process_detail::WriteDebugLine(L"no layout: " +
                                                orvex::util::Utf8ToWide(std::string(reference)));
    return nullptr;
  }
  return GObjectPtr<GtkBuilder>(gtk_builder_new_from_resource(path->c_str()));
}

GtkWidget* FindControl(GtkBuilder* layout, const char* name) {
  if (!layout) return nullptr;
  GObject* object = gtk_builder_get_object(layout, name);
  return object && GTK_IS_WIDGET(object) ? GTK_WIDGET(object) : nullptr;
}

void SetProgramIcon(GtkWindow* window) {
  GList* icons = nullptr;
  for (const char* size : {"16", "32", "48", "128"}) {
    const std::string path = std::string(kResourcePrefix) + "icon/logo_" + size + ".png";
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) {
      icons = g_list_append(icons, pixbuf);
    }
  }
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace orvex::uninstaller
