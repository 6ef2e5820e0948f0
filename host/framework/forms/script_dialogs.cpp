#include "host/framework/forms/script_dialogs.h"

#include "host/framework/forms/message_box.h"
#include "host/framework/forms/window_icon.h"

namespace orvex {
namespace {

// The owner a box is tied to: none while the calling window is not shown
// (a page's first script runs before its window is shown). A window manager
// may keep a transient box with a parent the user cannot see, and the page
// would wait for an answer nobody can give; without a parent the box is
// centred on the screen and kept above.
GtkWindow* ShownOwner(GtkWindow* owner) {
  return owner != nullptr && gtk_widget_get_visible(GTK_WIDGET(owner)) ? owner : nullptr;
}

// Modal for the owner, above it and every other window, as the system-modal
// boxes of the original were; centred on the owner, or on the screen
// without one.
void PrepareBox(GtkWindow* box, GtkWindow* owner, const std::string& title) {
  gtk_window_set_title(box, title.c_str());
  gtk_window_set_modal(box, TRUE);
  gtk_window_set_keep_above(box, TRUE);
  if (owner != nullptr) {
    gtk_window_set_transient_for(box, owner);
    gtk_window_set_position(box, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(box, GTK_WIN_POS_CENTER);
  }
  ApplyProgramIcon(box);
}

void AddButton(GtkWidget* dialog, StandardButton button, GtkResponseType response) {
  gtk_dialog_add_button(GTK_DIALOG(dialog), StandardButtonCaption(button).c_str(), response);
}

// Runs the box's own loop; the box is destroyed before returning.
int RunBox(GtkWidget* dialog, GtkResponseType defaultResponse) {
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultResponse))
    gtk_widget_grab_focus(button);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

GtkWidget* MessageBox(GtkWindow* owner, GtkMessageType type, const std::string& message,
                      const std::string& title) {
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  PrepareBox(GTK_WINDOW(dialog), owner, title);
  return dialog;
}

}  // namespace

void ShowAlertBox(GtkWindow* owner, const std::string& message, const std::string& title) {
  owner = ShownOwner(owner);
  GtkWidget* dialog = MessageBox(owner, GTK_MESSAGE_INFO, message, title);
  AddButton(dialog, StandardButton::Ok, GTK_RESPONSE_OK);
  RunBox(dialog, GTK_RESPONSE_OK);
}

bool ShowConfirmBox(GtkWindow* owner, const std::string& message, const std::string& title) {
  owner = ShownOwner(owner);
  GtkWidget* dialog = MessageBox(owner, GTK_MESSAGE_QUESTION, message, title);
  AddButton(dialog, StandardButton::Yes, GTK_RESPONSE_YES);
  AddButton(dialog, StandardButton::No, GTK_RESPONSE_NO);
  return RunBox(dialog, GTK_RESPONSE_YES) == GTK_RESPONSE_YES;
}

std::string ShowPromptBox(GtkWindow* owner, const std::string& message,
                          const std::string& defaultText, const std::string& title) {
  GtkWidget* dialog = gtk_dialog_new();
  PrepareBox(GTK_WINDOW(dialog), ShownOwner(owner), title);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  AddButton(dialog, StandardButton::Ok, GTK_RESPONSE_OK);
  AddButton(dialog, StandardButton::Cancel, GTK_RESPONSE_CANCEL);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  GtkWidget* label = gtk_label_new(message.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), defaultText.c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 40);
  gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_widget_show_all(area);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_widget_grab_focus(entry);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  std::string text = response == GTK_RESPONSE_OK ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
  gtk_widget_destroy(dialog);
  return text;
}

}  // namespace orvex
