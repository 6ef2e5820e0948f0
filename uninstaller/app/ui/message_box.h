#pragma once
// The program's own modal message box, in its one-button form (0: a notice,
// result 2) and its two-button form (1: quit gives 1, continue gives 2).
#include <gtk/gtk.h>

#include <string>

namespace orvex::uninstaller {

// Runs the box modally over the owner (or the application's active window
// when none is given) and gives the result. A close request ends it with the
// result unchanged: 2 for form 0, 1 (quit) for form 1. The title is kept but
// not shown, as the box has no title line.
int ShowMsgBox(GtkWindow* owner, const std::string& title, const std::string& message, int form);

// A notice in the desktop's own message dialog, for texts longer than the
// box above holds (a command to copy): a headline, selectable details, OK.
void ShowNoticeDialog(const std::string& title, const std::string& headline,
                      const std::string& details);

}  // namespace orvex::uninstaller
