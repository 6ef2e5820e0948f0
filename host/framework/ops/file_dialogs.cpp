// The dialogs run modally inside the call (gtk_dialog_run), so every window
// waits until the user has chosen, as the page expects of a synchronous call.
#include "host/framework/ops/file_dialogs.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "host/core/bridge/records.h"
#include "host/core/system/dialog_filter.h"
#include "host/core/system/dialog_names.h"
#include "host/framework/forms/message_box.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/glib_holders.h"

namespace orvex::ops {
namespace {

using bridge::CallContext;
using bridge::Value;

// GTK's own translation of a button label.
const char* GtkText(const char* label) { return g_dgettext("gtk30", label); }

struct WidgetDestroy {
  void operator()(GtkWidget* w) const { gtk_widget_destroy(w); }
};
using DialogPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

DialogPtr NewChooser(const CallContext& ctx, const std::string& title, const char* fallbackTitle,
                     GtkFileChooserAction action, const char* acceptLabel) {
  GtkWindow* parent = nullptr;
  if (TwkeForm* form = TwkeApplication::Instance().FindWnd(ctx.CallerWindow()))
    parent = form->Window();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.empty() ? GtkText(fallbackTitle) : title.c_str(), parent, action, GtkText("_Cancel"),
      GTK_RESPONSE_CANCEL, GtkText(acceptLabel), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  return DialogPtr(dialog);
}

void AddFilters(GtkWidget* dialog, const std::string& text) {
  for (const system::FileFilter& f : system::ParseDialogFilter(text)) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& pattern : f.patterns)
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
}

// A trailing separator is dropped unless the folder is the root.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::vector<std::string> ChosenPaths(GtkWidget* dialog) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  for (GSList* item = names; item != nullptr; item = item->next)
    paths.emplace_back(static_cast<const char*>(item->data));
  g_slist_free_full(names, g_free);
  return paths;
}

// Tells the user over the chooser why the name was not taken.
void RefuseName(GtkWidget* dialog, const std::string& path) {
  const std::string text = system::UnusablePathMessage(path);
  DialogPtr box(gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                       GTK_BUTTONS_NONE, "%s", text.c_str()));
  gtk_dialog_add_button(GTK_DIALOG(box.get()), StandardButtonCaption(StandardButton::Ok).c_str(),
                        GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(box.get()), system::kUnusablePathCaption);
  gtk_dialog_run(GTK_DIALOG(box.get()));
}

// Runs the chooser until the user cancels (false) or accepts names a page
// can use; a name whose bytes are not UTF-8 is refused and the chooser
// stays open, as the page could never hand it back.
bool Run(GtkWidget* dialog, std::vector<std::string>& paths) {
  for (;;) {
    paths.clear();
    if (gtk_dialog_run(GTK_DIALOG(dialog)) != GTK_RESPONSE_ACCEPT) return false;
    paths = ChosenPaths(dialog);
    const std::string unusable = system::FirstUnusablePath(paths);
    if (unusable.empty()) return true;
    RefuseName(dialog, unusable);
  }
}

std::string RunForOnePath(GtkWidget* dialog) {
  std::vector<std::string> paths;
  return Run(dialog, paths) && !paths.empty() ? paths.front() : std::string();
}

int64_t FileSizeOf(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

// A cancelled dialog answers undefined (no value is built).
Value OpenDialog(CallContext& ctx) {
  const std::string title = ctx.ParamString(1);
  const std::string folder = ctx.ParamString(2);
  const std::string filter = ctx.ParamString(3);
  const bool several = ctx.ParamCount() >= 5 && ctx.ParamBool(4);
  DialogPtr dialog = NewChooser(ctx, title, "Open", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog.get()), several);
  // The second argument starts the dialog in that folder, as it does for
  // the save dialog.
  if (!folder.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog.get()),
                                        WithoutTrailingSeparator(folder).c_str());
  AddFilters(dialog.get(), filter);
  std::vector<std::string> paths;
  if (!Run(dialog.get(), paths)) return Value::Undefined();
  std::vector<Value> files;
  for (const std::string& path : paths)
    files.push_back(RecordToJSObject(TFileDetailInfo{path, FileSizeOf(path.c_str())}));
  return Value::ArrayOf(files);
}

Value SaveDialog(CallContext& ctx) {
  const std::string title = ctx.ParamString(1);
  const std::string folder = ctx.ParamString(2);
  const std::string filter = ctx.ParamString(3);
  const std::string name = ctx.ParamString(4);
  DialogPtr dialog = NewChooser(ctx, title, "Save", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog.get()), TRUE);
  if (!folder.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog.get()),
                                        WithoutTrailingSeparator(folder).c_str());
  if (!name.empty())
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog.get()), name.c_str());
  AddFilters(dialog.get(), filter);
  return Value::String(RunForOnePath(dialog.get()));
}

// The root folder (the desktop when empty) is where the browser starts;
// folders cannot be made from it.
Value SelectDirectory(CallContext& ctx) {
  const std::string caption = ctx.ParamString(1);
  std::string root = ctx.ParamString(2);
  if (root.empty()) {
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    root = desktop != nullptr ? desktop : g_get_home_dir();
  }
  DialogPtr dialog =
      NewChooser(ctx, caption, "Select Folder", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select");
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog.get()), FALSE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog.get()),
                                      WithoutTrailingSeparator(root).c_str());
  return Value::String(RunForOnePath(dialog.get()));
}

}  // namespace orvex::ops
