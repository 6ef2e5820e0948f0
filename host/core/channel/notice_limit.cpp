/*
 * Turns the megabyte setting for notices into a byte limit and words the refusal of a notice above
 * it.
 */
#include "host/core/channel/notice_limit.h"

#include "host/core/system/env_settings.h"

namespace orvex::channel {

std::int64_t NoticeLimitBytes() {
  // The last argument is the largest count the shift can take without overflow; 8 becomes 8388608.
  return system::PositiveSetting("ORVEX_NOTICE_LIMIT_MB", kDefaultNoticeLimitMegabytes, "megabytes",
                                 INT64_MAX >> 20)
         << 20;
}

std::string NoticeTooLarge(std::size_t size, std::int64_t limit) {
  if (static_cast<std::uint64_t>(size) <= static_cast<std::uint64_t>(limit)) return std::string();
  return "the notice of " + std::to_string(size) + " bytes is larger than the limit of " +
         std::to_string(limit) + " bytes";
}

}  // namespace orvex::channel
