#include "uninstaller/app/ui/resources.h"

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

}  // namespace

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
