#pragma once
// Whether the program may open one more window under its window limit
// (host/core/window/window_limit.h). Every way a page opens a window asks
// first: "OpenWindow" and window.open alike.
#include <string_view>

namespace orvex {

// True when there is room; otherwise writes the error trace "<context>,
// Exception:the program has N windows open, its limit of N" and answers false.
bool MayOpenAnotherWindow(std::string_view context);

}  // namespace orvex
