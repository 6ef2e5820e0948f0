#pragma once
// Modal message boxes of the host (start-up failures). The button captions
// follow the locale: on zh_CN the standard buttons carry their Chinese
// captions with mnemonics, as the desktop's users there expect.
#include <string>

#include <gtk/gtk.h>

namespace orvex {

enum class StandardButton { Ok, Cancel, Help, Abort, Retry, Ignore, Yes, No };

// The caption of a standard dialog button for the current locale.
std::string StandardButtonCaption(StandardButton button);

// An error box with one OK button, no owner window; returns when it is closed.
void ShowErrorMessageBox(const std::string& text, const std::string& caption);

}  // namespace orvex
