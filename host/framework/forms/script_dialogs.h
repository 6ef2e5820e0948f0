#pragma once
// The native boxes behind a page's alert, confirm and prompt: modal, owned by
// the page's window and kept above it. Each runs its own loop until answered,
// so the page waits while other windows keep painting and serving calls.
#include <string>

#include <gtk/gtk.h>

namespace orvex {

// An information box with OK.
void ShowAlertBox(GtkWindow* owner, const std::string& message, const std::string& title);
// A question box with Yes (the default button) and No; true for Yes.
bool ShowConfirmBox(GtkWindow* owner, const std::string& message, const std::string& title);
// A box with the message as label and an entry holding the default text; OK
// is the default button. The entered text on OK, the empty text otherwise.
std::string ShowPromptBox(GtkWindow* owner, const std::string& message,
                          const std::string& defaultText, const std::string& title);

}  // namespace orvex
