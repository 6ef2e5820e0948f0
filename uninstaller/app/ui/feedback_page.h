#pragma once
// The feedback page's own behaviour: the word counter of "edit_feedback" and
// no context menu on it. The page is carried in the resources, and no layout
// of the wizard includes it; a window that holds it wires it with this.
#include <gtk/gtk.h>

namespace orvex::uninstaller {

// Connects the counter when the layout holds "edit_feedback" and
// "txt_wordcount"; false when it does not.
bool WireFeedbackPage(GtkBuilder* layout);

}  // namespace orvex::uninstaller
