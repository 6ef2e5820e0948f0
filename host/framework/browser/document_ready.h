#pragma once
// Reports when a view's main document is ready (its DOM is loaded), which
// WebKit's load events do not say: they finish only after every frame and
// picture has.
#include <webkit2/webkit2.h>

namespace orvex {

// The script message a content manager set up here receives once per main
// document; connect to "script-message-received::" + this name.
inline constexpr char kDocumentReadyMessage[] = "orvexDocumentReady";

// Adds the report to a content manager, before its view is created.
void ReportMainDocumentReady(WebKitUserContentManager* content);

}  // namespace orvex
