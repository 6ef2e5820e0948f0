/*
 * Shows modal boxes that hold the caller until the user has answered. ShowMsgBox builds its box
 * from a layout and keeps the state in a MsgBox on its own stack; the signal handlers get a
 * pointer to that state, write the result and quit a nested main loop, after which ShowMsgBox
 * destroys the window and returns the result. ShowNoticeDialog leaves the loop to GTK's stock
 * message dialog and returns nothing.
 */
#include "uninstaller/app/ui/message_box.h"

#include "uninstaller/app/ui/gtk_holders.h"
#include "uninstaller/app/ui/resources.h"

namespace orvex::uninstaller {

namespace {

// Lives on ShowMsgBox's stack while the handlers hold its bare address, so none of them may stay
// connected once that function returns.
struct MsgBox {
  std::string title;
  std::string message;
  int form = 0;
  int result = 0;
  GtkWidget* window = nullptr;
  GMainLoop* loop = nullptr;
};

// Only ends the loop; the window is left for ShowMsgBox to destroy. The check lets a second event
// arrive after the loop has already been told to quit.
void EndDialog(MsgBox* box) {
  if (g_main_loop_is_running(box->loop)) g_main_loop_quit(box->loop);
}

void OnCommand(GtkButton* button, gpointer data) {
  auto* box = static_cast<MsgBox*>(data);
  const std::string name = gtk_widget_get_name(GTK_WIDGET(button));
  if (name == "page_ok_btn_ok" || name == "page_okcancle_btn_ok") {
    box->result = 2;
    EndDialog(box);
  } else if (name == "page_okcancle_btn_cancle") {
    box->result = 1;
    EndDialog(box);
  }
}

// The owner was destroyed while the box was open (the owner was closed):
// the box goes with it and its loop ends with the result unchanged.
void OnBoxDestroyed(GtkWidget*, gpointer data) {
  auto* box = static_cast<MsgBox*>(data);
  // Null tells ShowMsgBox that the window is already gone and must not be touched again.
  box->window = nullptr;
  EndDialog(box);
}

gboolean OnCloseRequest(GtkWidget*, GdkEvent*, gpointer data) {
  EndDialog(static_cast<MsgBox*>(data));
  return TRUE;  // the box is destroyed by ShowMsgBox, after its loop
}

// Per-pixel alpha where a compositor draws it; an opaque box where none does.
void ChooseVisual(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  if (visual && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
  } else {
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "opaque");
  }
}

void Initialise(MsgBox& box, GtkBuilder* layout) {
  GtkWidget* buttons = FindControl(layout, "btnSwitch");
  GtkWidget* texts = FindControl(layout, "showSwitch");
  // Leaving here keeps the result at 0, since the presets are made further down.
  if (!buttons || !texts) return;
  const char* page = nullptr;
  const char* text = nullptr;
  // The result is set before any button is pressed, so a box that is merely closed returns it: 2
  // for form 0, 1 for form 1.
  if (box.form == 0) {
    box.result = 2;
    page = "page0";
    text = "page_ok_msgtext";
  } else if (box.form == 1) {
    box.result = 1;
    page = "page1";
    text = "page_okcancle_msgtext";
  } else {
    return;
  }
  gtk_stack_set_visible_child_name(GTK_STACK(buttons), page);
  gtk_stack_set_visible_child_name(GTK_STACK(texts), page);
  if (GtkWidget* label = FindControl(layout, text)) {
    gtk_label_set_text(GTK_LABEL(label), box.message.c_str());
  }
}

}  // namespace

int ShowMsgBox(GtkWindow* owner, const std::string& title, const std::string& message, int form) {
  MsgBox box{title, message, form};
  GObjectPtr<GtkBuilder> layout = LoadLayout("LAYOUT:xml_messagebox");
  box.window = FindControl(layout.get(), "messagebox");
  // Without a window the caller gets 0 at once, which a test for 2 (continue) takes as a refusal.
  if (!box.window) return box.result;
  // Comes before the window is shown, because GTK takes up the visual when the widget is realized.
  ChooseVisual(box.window);
  Initialise(box, layout.get());
  for (const char* name : {"page_ok_btn_ok", "page_okcancle_btn_ok", "page_okcancle_btn_cancle"}) {
    if (GtkWidget* button = FindControl(layout.get(), name)) {
      g_signal_connect(button, "clicked", G_CALLBACK(OnCommand), &box);
    }
  }
  g_signal_connect(box.window, "delete-event", G_CALLBACK(OnCloseRequest), &box);
  g_signal_connect(box.window, "destroy", G_CALLBACK(OnBoxDestroyed), &box);
  if (!owner) {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it; it = it->next) {
      if (gtk_window_is_active(GTK_WINDOW(it->data)) && it->data != box.window) {
        owner = GTK_WINDOW(it->data);
      }
    }
    g_list_free(toplevels);
  }
  if (owner) {
    gtk_window_set_transient_for(GTK_WINDOW(box.window), owner);
    // This is what lets OnBoxDestroyed run while the loop below is still going.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(box.window), TRUE);
  }
  SetProgramIcon(GTK_WINDOW(box.window));
  gtk_widget_set_size_request(box.window, 314, 178);

  box.loop = g_main_loop_new(nullptr, FALSE);
  gtk_widget_show(box.window);
  gtk_window_present(GTK_WINDOW(box.window));
  // Other events are still dispatched in here, so the owner may be destroyed before this returns;
  // BeginUninstall checks its window after each box for that reason.
  g_main_loop_run(box.loop);
  g_main_loop_unref(box.loop);
  // A null window means the owner was destroyed and took the box along, so the owner pointer must
  // not be used either.
  if (box.window) {
    // Disconnecting first keeps OnBoxDestroyed from running during the destroy, when the loop it
    // would query has already been released.
    g_signal_handlers_disconnect_by_data(box.window, &box);
    gtk_widget_destroy(box.window);
    if (owner) gtk_window_present(owner);
  }
  return box.result;
}

void ShowNoticeDialog(const std::string& title, const std::string& headline,
                      const std::string& details) {
  // The texts go through "%s" so that a percent sign in them is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_OK, "%s", headline.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // The command can be selected and copied into a terminal.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = labels; item; item = item->next) {
    if (GTK_IS_LABEL(item->data)) gtk_label_set_selectable(GTK_LABEL(item->data), TRUE);
  }
  g_list_free(labels);
  // Enter confirms, as it would without selectable text taking the focus.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
    gtk_widget_grab_focus(ok);
  gtk_dialog_run(GTK_DIALOG(dialog));
  // gtk_dialog_run leaves the dialog alive after a response, so it is destroyed here.
  gtk_widget_destroy(dialog);
}

}  // namespace orvex::uninstaller
