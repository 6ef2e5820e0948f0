/*
 * Ties the feedback text field to its counter label and blocks the field's context menu. Each
 * change of the buffer sends the whole text through CountFeedback, which leads either to shortened
 * text being put back or to an updated label. WireFeedbackPage belongs to one call per layout,
 * since a second would connect the handlers twice.
 */
#include "uninstaller/app/ui/feedback_page.h"

#include <string>

#include "uninstaller/app/core/feedback_counter.h"
#include "uninstaller/app/ui/resources.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::uninstaller {

namespace {

namespace util = orvex::util;

void OnFeedbackChanged(GtkTextBuffer* buffer, gpointer counter) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  const FeedbackCount count = CountFeedback(util::Utf8ToWide(text));
  g_free(text);
  if (count.cut) {
    // Putting the text back changes the buffer again; that run finds it
    // within the limit and only counts.
    const std::string kept = util::WideToUtf8(count.text);
    // The length is given in bytes, as GTK expects, not in characters.
    gtk_text_buffer_set_text(buffer, kept.c_str(), static_cast<gint>(kept.size()));
    // The label already shows the nested run's count; going on would overwrite it with this run's.
    return;
  }
  gtk_label_set_text(GTK_LABEL(counter), std::to_string(count.count).c_str());
  gtk_widget_set_sensitive(GTK_WIDGET(counter), count.enabled);
}

// TRUE ends the signal's handling, so a menu asked for by keyboard does not open.
gboolean SuppressMenu(GtkWidget*, gpointer) { return TRUE; }

gboolean SuppressMenuClick(GtkWidget*, GdkEventButton* event, gpointer) {
  // Other clicks go on to the text view, which needs them to place the cursor and select text.
  return event->type == GDK_BUTTON_PRESS && event->button == 3;
}

}  // namespace

bool WireFeedbackPage(GtkBuilder* layout) {
  GtkWidget* edit = FindControl(layout, "edit_feedback");
  GtkWidget* counter = FindControl(layout, "txt_wordcount");
  if (!edit || !counter || !GTK_IS_TEXT_VIEW(edit) || !GTK_IS_LABEL(counter)) return false;
  // The label is passed without taking a reference, so it must live as long as the buffer can
  // change.
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(edit)), "changed",
                   G_CALLBACK(OnFeedbackChanged), counter);
  g_signal_connect(edit, "popup-menu", G_CALLBACK(SuppressMenu), nullptr);
  g_signal_connect(edit, "button-press-event", G_CALLBACK(SuppressMenuClick), nullptr);
  return true;
}

}  // namespace orvex::uninstaller
