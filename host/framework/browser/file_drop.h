#pragma once
// Files dragged onto a window reach its page (dragenter, dragover and drop),
// as in a browser. What a browser does with a drop the page leaves alone,
// open the file in place of the page, is the one thing stopped: a drop never
// replaces the application's page.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace orvex {

void KeepPageOnFileDrop(WebKitWebView* view);

// The local files of the drag over the view (or of its last drop), in the
// drag source's order: what the view's package pages may read as the drop's
// files (host/core/browser/dropped_files.h).
std::vector<std::string> DroppedFilePaths(WebKitWebView* view);

}  // namespace orvex
