/*
 * Reads one numeric limit from the environment on each call and falls back to the caller's
 * default, with a log line only when the variable is set but unusable.
 */
#include "host/core/system/env_settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/log/log.h"

namespace orvex::system {

std::int64_t PositiveSetting(const char* name, std::int64_t fallback, const char* unit,
                             std::int64_t max) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  std::int64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  // The stop test refuses trailing text such as "10MB"; an empty variable fails in from_chars.
  if (error != std::errc{} || stop != end || value <= 0 || value > max) {
    OutputDebugFmt("%s [%s] is not a number of %s; using %s %s", name, text, unit,
                   std::to_string(fallback), unit);
    return fallback;
  }
  return value;
}

}  // namespace orvex::system
