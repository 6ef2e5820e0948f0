#pragma once
// Sending copy-data (a tag and bytes) to any X window, synchronously: the call
// returns once the receiver has taken the bytes, or the wait ran out.
// Needs Xlib only, so helper programs without GTK can use it.
#include <cstdint>
#include <string_view>

#include "host/framework/x11/copydata_protocol.h"

namespace orvex::x11 {

enum class CopyDataResult {
  Delivered,     // the receiver took the bytes
  NoSuchWindow,  // the window does not exist (or went away), or no X display
  TimedOut,      // the window exists but did not take the bytes in time
  TooLarge,      // more than kCopyDataMaxBytes, or the server had no room
};

// A window registered by a CopyDataReceiver of the calling thread gets the
// bytes by a direct call; another GTK window of that thread has no receiver
// and drops them at once (Delivered, as a window that ignores the message).
// Any other window is reached through the X server on a private connection
// to $DISPLAY.
CopyDataResult SendCopyData(unsigned long window, uint32_t tag, std::string_view bytes,
                            int timeoutMs = kCopyDataDefaultTimeoutMs);

// The text of a result, for logs and the command-line tool.
const char* CopyDataResultName(CopyDataResult result);

}  // namespace orvex::x11
