#pragma once
// The one way a worker thread reaches a page: a callback record handed to the
// main loop, which gives it to TwkeForm::HandleScriptCallback.
#include <cstdint>
#include <string>

namespace orvex {

// Hands a page callback to the main loop from any thread; it runs only in
// the main window's page. The record is released in every case, also when
// the main loop is gone before it runs.
void PostScriptCallback(unsigned long window, int32_t status, std::string callbackName,
                        std::string data);
// Records posted and not yet released (for tests and diagnostics).
int PendingScriptCallbacks();

}  // namespace orvex
