// The reference for the media start benchmark: a bare WebKitGTK view that
// loads a page from file:// and prints the page's title once the page has
// put its measurement there ("start <ms>"), then ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

void OnTitle(GObject* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (title == nullptr || std::strncmp(title, "start ", 6) != 0) return;
  std::printf("%s\n", title);
  std::fflush(stdout);
  gtk_main_quit();
}

gboolean OnTimeout(gpointer) {
  std::printf("start timeout\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGE.html\n", argv[0]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), nullptr);
  g_timeout_add_seconds(60, OnTimeout, nullptr);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_main();
  return 0;
}
