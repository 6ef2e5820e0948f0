#pragma once
// JSON that someone else wrote (preload.json, helper programs' answers) is
// read under limits: a parsed document costs many times its text, so depth
// and size are checked on the text itself, before any of it is built.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvex {

inline constexpr std::size_t kMaxOutsideJsonBytes = std::size_t{1} << 20;  // 1 MiB
inline constexpr int kMaxOutsideJsonDepth = 64;

// The text is over one of the limits; the message names the limit.
class OutsideJsonLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OutsideJsonLimits {
  std::size_t MaxBytes = kMaxOutsideJsonBytes;
  int MaxDepth = kMaxOutsideJsonDepth;
};

// Whether arrays and objects outside strings nest deeper than `limit` in
// `text`; reads only as far as it must.
bool JsonNestsDeeperThan(std::string_view text, int limit);

// A copy of the text with every number outside strings that no double holds
// (1e400) replaced by null, or nullopt when there is none and the text can be
// parsed as it is. The parser would reject the whole document for one such
// number, though JSON allows it.
std::optional<std::string> NullOverflowingNumbers(std::string_view text);

// Parses `text`, named `what` in error messages. Throws OutsideJsonLimitError
// when the text is longer than the size limit or nests arrays and objects
// deeper than the depth limit (checked in one pass over the text, before
// anything is built). A number too large for any machine type (1e999) is
// read as null, so it costs only its own member instead of the whole
// document. Text that is not JSON gives a discarded value.
nlohmann::json ParseOutsideJson(std::string_view text, std::string_view what,
                                const OutsideJsonLimits& limits = {});

}  // namespace orvex
