#pragma once
// Joins the bridge transport to the windows: calls find their page among the
// application's windows, windows send their scripts through the bridge, and
// every web context gets the bridge's extension.
#include <string>

namespace orvex {

// Starts the bridge server and wires it in. False, with the reason, when the
// server cannot start or the web extension is missing.
bool ConnectBridge(std::string* error);

}  // namespace orvex
