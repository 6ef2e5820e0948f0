#pragma once
// Files dragged onto a window reach its page (dragenter, dragover, drop and
// the dropped File objects), as in a browser. What a browser does with a
// drop the page leaves alone, open the file in place of the page, is the one
// thing stopped: a drop never replaces the application's page.
#include <webkit2/webkit2.h>

namespace orvex {

void KeepPageOnFileDrop(WebKitWebView* view);

}  // namespace orvex
