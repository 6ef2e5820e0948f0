#pragma once
// What makes a view behave as a product window instead of a browser tab:
// the settings that let its package pages use workers, blobs and picked
// files, a context menu without browser items, notifications from the
// package, and new windows (window.open, target=_blank) opened as the
// product would open them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

namespace orvex {

struct WebAppViewOptions {
  bool debug = false;  // the inspector on the context menu
  // Opens a package or disk address in a new window of the program, bound
  // by `bounds` (TwkeForm::RightsBounds).
  std::function<void(const std::string& uri, std::vector<std::string> bounds)> openWindow;
  // A page's main frame may show the address in place (a trusted one).
  // Unset: every address may.
  std::function<bool(std::string_view uri)> trusts;
  // Whether the page in `view` may open a package or disk address without a
  // bridge call (window.open, a link with a target), given the request's
  // Referer, and what the new window is then bound by. Unset: never.
  std::function<bool(WebKitWebView* view, std::string_view referer,
                     std::vector<std::string>& bounds)>
      pageOpenBounds;
};

// Set before the first window opens.
void SetWebAppViewOptions(WebAppViewOptions options);

// Applies the options and the product behaviour to a new view.
void ConfigureWebAppView(WebKitWebView* view);

}  // namespace orvex
