#pragma once
// The largest notice "Notify" and "Broadcast" carry. A notice is copied into
// the receiving page (each window's page, for a broadcast) while the sender
// waits; a 200 MB notice froze every window for 17 s and cost the host
// 1.2 GB. Beyond the limit the call answers null and delivers nothing.
#include <cstdint>
#include <string>

namespace orvex::channel {

inline constexpr std::int64_t kDefaultNoticeLimitMegabytes = 8;

// ORVEX_NOTICE_LIMIT_MB (a positive number of MiB) as bytes, read at each
// call; 8 MiB when it is absent or not such a number.
std::int64_t NoticeLimitBytes();

// The error text for a notice of `size` bytes over `limit`, or the empty
// text when it fits.
std::string NoticeTooLarge(std::size_t size, std::int64_t limit);

}  // namespace orvex::channel
