#pragma once
// The page a window shows when its web process has died more often than it
// is reloaded: without it the window stays blank and the user cannot tell a
// crash from a page still loading.
#include <string>
#include <string_view>

namespace orvex {

// An HTML document that says the page stopped (`reason`, e.g. "crashed")
// and offers a button that loads `pageUri` again. Both texts are escaped.
std::string WebProcessGoneHtml(std::string_view reason, std::string_view pageUri);

}  // namespace orvex
