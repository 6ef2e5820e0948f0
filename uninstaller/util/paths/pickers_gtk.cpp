#include <gtk/gtk.h>

#include <clocale>
#include <cstring>
#include <memory>

#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/pickers.h"

namespace orvex::util {

namespace {

struct WidgetDeleter {
  void operator()(GtkWidget* w) const { gtk_widget_destroy(w); }
};
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
struct ListDeleter {
  void operator()(GList* l) const { g_list_free(l); }
};

// The system's own dialogs speak the system's language; on a Chinese desktop
// their buttons read as the product's other dialogs do.
bool ChineseLocale() {
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  return messages && std::strncmp(messages, "zh_CN", 5) == 0;
}

// The picker belongs to the window the user is working in, as the shell's
// pickers are owned by the foreground window.
GtkWindow* ActiveWindow() {
  std::unique_ptr<GList, ListDeleter> windows(gtk_window_list_toplevels());
  for (GList* l = windows.get(); l; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    if (gtk_window_is_active(window)) return window;
  }
  return nullptr;
}

std::wstring RunChooser(GtkFileChooserAction action, const char* title, const char* accept) {
  if (!gtk_init_check(nullptr, nullptr)) return {};
  const bool zh = ChineseLocale();
  std::unique_ptr<GtkWidget, WidgetDeleter> dialog(gtk_file_chooser_dialog_new(
      title, ActiveWindow(), action, zh ? "取消(_C)" : "_Cancel", GTK_RESPONSE_CANCEL,
      zh ? "确定(_O)" : accept, GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
  if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    gtk_file_chooser_set_create_folders(chooser, FALSE);
  } else {
    GtkFileFilter* filter = gtk_file_filter_new();  // owned by the chooser
    gtk_file_filter_set_name(filter, "所有文件(*.*)");
    gtk_file_filter_add_pattern(filter, "*");
    gtk_file_chooser_add_filter(chooser, filter);
  }
  std::wstring chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    std::unique_ptr<gchar, GFreeDeleter> name(gtk_file_chooser_get_filename(chooser));
    if (name) chosen = FromOsPath(name.get());
  }
  return chosen;
}

}  // namespace

std::wstring BrowseForFolder() {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "浏览文件夹", "_Select");
}

// The shell's open dialog has no title of its own; it shows the system's "Open".
std::wstring BrowseForFile() {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_OPEN, ChineseLocale() ? "打开" : "Open", "_Open");
}

}  // namespace orvex::util
