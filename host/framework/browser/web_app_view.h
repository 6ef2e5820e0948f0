#pragma once
// What makes a view behave as a product window instead of a browser tab:
// the settings that let its package pages use workers, blobs and picked
// files, a context menu without browser items, notifications from the
// package, and new windows (window.open, target=_blank) opened as the
// product would open them.
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace orvex {

struct WebAppViewOptions {
  bool debug = false;  // the inspector on the context menu
  // Opens a package address in a new window of the program; addresses of
  // other schemes go to the user's browser instead.
  std::function<void(const std::string& uri)> openWindow;
};

// Set before the first window opens.
void SetWebAppViewOptions(WebAppViewOptions options);

// Applies the options and the product behaviour to a new view.
void ConfigureWebAppView(WebKitWebView* view);

}  // namespace orvex
