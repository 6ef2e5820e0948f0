// orvex-drag-source FILE|URL...: a small window whose whole area drags the
// files as a file manager does (text/uri-list, copy), or the web addresses
// as a browser drags a link. Prints "ready" once shown, "drag-begin" when a
// drag starts, "accepted" when a drop target first answers that it would take
// the drag, and "drag-end" when it is over, for a test that drives the mouse.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Uris() {
  static std::vector<std::string> uris;
  return uris;
}

void OnDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (auto& uri : Uris()) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

// The target's answer arrives asynchronously after each pointer move; a test
// that releases the button before it may drop on nothing. GDK's X11 backend
// records the answer as the selected action without a signal, so it is
// looked at while the drag lasts.
GdkDragContext* g_dragging = nullptr;
guint g_watch = 0;

gboolean WatchAnswer(gpointer) {
  if (g_dragging == nullptr || gdk_drag_context_get_selected_action(g_dragging) == 0)
    return G_SOURCE_CONTINUE;
  std::printf("accepted\n");
  std::fflush(stdout);
  g_watch = 0;
  return G_SOURCE_REMOVE;
}

void OnDragBegin(GtkWidget*, GdkDragContext* context, gpointer) {
  std::printf("drag-begin\n");
  std::fflush(stdout);
  g_dragging = GDK_DRAG_CONTEXT(g_object_ref(context));
  if (g_watch == 0) g_watch = g_timeout_add(20, WatchAnswer, nullptr);
}

void OnDragEnd(GtkWidget*, GdkDragContext*, gpointer) {
  if (g_watch != 0) g_source_remove(g_watch);
  g_watch = 0;
  g_clear_object(&g_dragging);
  std::printf("drag-end\n");
  std::fflush(stdout);
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; ++i) {
    // Web addresses are dragged as they are, as a browser drags a link.
    if (g_strstr_len(argv[i], -1, "://") != nullptr) {
      Uris().emplace_back(argv[i]);
      continue;
    }
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    gchar* uri = g_file_get_uri(file);
    Uris().emplace_back(uri);
    g_free(uri);
    g_object_unref(file);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "orvex-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), 10, 10);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(OnDragDataGet), nullptr);
  g_signal_connect(area, "drag-begin", G_CALLBACK(OnDragBegin), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(OnDragEnd), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
