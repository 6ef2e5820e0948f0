#pragma once
// The one way a worker thread reaches a page: a callback record handed to the
// main loop, which gives it to TwkeForm::HandleScriptCallback.
#include <cstdint>
#include <functional>
#include <string>

namespace orvex {

// Hands a page callback to the main loop from any thread; it runs only in
// the main window's page, in `document` (the one that started the work; 0:
// the main frame's) and only while that document is still shown. The record is released in every
// case, also when the main loop is gone before it runs. `onReleased`, when given, is called on the
// main loop once the record is released (whether its script ran or not), so a sender can tell how
// many of its callbacks are still waiting.
void PostScriptCallback(unsigned long window, int32_t status, std::string callbackName,
                        std::string data, std::function<void()> onReleased = {},
                        uint64_t document = 0);
// Records posted and not yet released (for tests and diagnostics).
int PendingScriptCallbacks();

}  // namespace orvex
