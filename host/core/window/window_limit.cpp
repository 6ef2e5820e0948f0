/*
 * Reads the window limit from its setting and words the message for when it is reached; the caller
 * supplies the count of open windows.
 */
#include "host/core/window/window_limit.h"

#include "host/core/system/env_settings.h"

namespace orvex::window {

std::int64_t WindowLimit() {
  return system::PositiveSetting("ORVEX_WINDOW_LIMIT", kDefaultWindowLimit, "windows", INT32_MAX);
}

std::string WindowLimitReached(std::int64_t open, std::int64_t limit) {
  if (open < limit) return std::string();
  return "the program has " + std::to_string(open) + " windows open, its limit of " +
         std::to_string(limit);
}

}  // namespace orvex::window
