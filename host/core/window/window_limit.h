#pragma once
// How many windows the program keeps open at most. Each window costs a web
// process (with its own connection to the X server) and its share of the
// host: a page that opened 300 filled the X server's client table, so no
// program of the desktop could connect any more, and then the host died.
// Beyond the limit "OpenWindow" answers null and window.open opens nothing.
#include <cstdint>
#include <string>

namespace orvex::window {

inline constexpr std::int64_t kDefaultWindowLimit = 32;

// ORVEX_WINDOW_LIMIT (a positive whole number), read at each call; 32 when
// it is absent or not such a number.
std::int64_t WindowLimit();

// The error text when `open` windows leave no room under `limit` for one
// more, or the empty text when there is room.
std::string WindowLimitReached(std::int64_t open, std::int64_t limit);

}  // namespace orvex::window
