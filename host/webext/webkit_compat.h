#pragma once
// WebKitGTK differences kept in one place.
#include <webkit2/webkit-web-extension.h>

namespace orvex::webext {

// The page's main frame. Marked deprecated in 2.50 with no replacement in the
// 4.1 extension API; it still answers the frame of the current document,
// which is what running a script "in the page" needs.
inline WebKitFrame* MainFrameOf(WebKitWebPage* page) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
}

// The frame's script context for JavaScriptCore's C API. Marked deprecated
// in favour of the GLib wrapper, which the bridge's per-call path avoids; the
// 4.1 API keeps it.
inline JSGlobalContextRef GlobalContextOf(WebKitFrame* frame) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_frame_get_javascript_global_context(frame);
#pragma GCC diagnostic pop
}

}  // namespace orvex::webext
