/*
 * Picks dialog button captions in Chinese or English and shows a blocking error box built with the
 * OK caption. The locale is read again on each call, so it has to be set before a caption is asked
 * for.
 */
#include "host/framework/forms/message_box.h"

#include <clocale>
#include <cstring>

#include "host/framework/forms/window_icon.h"

namespace orvex {
namespace {

// Passing nullptr only queries the locale. Comparing five characters accepts "zh_CN.UTF-8" as well
// as "zh_CN", but not "zh_TW".
bool IsSimplifiedChineseLocale() {
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  return messages != nullptr && std::strncmp(messages, "zh_CN", 5) == 0;
}

}  // namespace

std::string StandardButtonCaption(StandardButton button) {
  const bool chinese = IsSimplifiedChineseLocale();
  switch (button) {
    case StandardButton::Ok:
      return chinese ? "确定(_O)" : "_OK";
    case StandardButton::Cancel:
      return chinese ? "取消(_C)" : "_Cancel";
    case StandardButton::Help:
      return chinese ? "帮助(_H)" : "_Help";
    case StandardButton::Abort:
      return chinese ? "中止(_A)" : "_Abort";
    case StandardButton::Retry:
      return chinese ? "重试(_R)" : "_Retry";
    case StandardButton::Ignore:
      return chinese ? "忽略(_I)" : "_Ignore";
    case StandardButton::Yes:
      return chinese ? "是(_Y)" : "_Yes";
    case StandardButton::No:
      return chinese ? "否(_N)" : "_No";
  }
  return {};
}

void ShowErrorMessageBox(const std::string& text, const std::string& caption) {
  // The text goes in through "%s" so that a percent sign in it is shown, not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), StandardButtonCaption(StandardButton::Ok).c_str(),
                        GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  ApplyProgramIcon(GTK_WINDOW(dialog));
  gtk_dialog_run(GTK_DIALOG(dialog));
  // gtk_dialog_run returns on an answer but leaves the dialog alive.
  gtk_widget_destroy(dialog);
}

}  // namespace orvex
