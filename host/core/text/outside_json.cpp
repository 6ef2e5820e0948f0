/*
 * Screens JSON text before it is parsed: the size is compared first, then one scan bounds the
 * nesting, and another puts null in place of numbers too large for a double. Both scans know just
 * enough JSON, strings and their escapes, to pass over brackets and digits inside quotes. Whether
 * the text is valid JSON is left to the parser.
 */
#include "host/core/text/outside_json.h"

#include <charconv>
#include <optional>
#include <system_error>

namespace orvex {
namespace {

bool StartsNumber(char c) { return c == '-' || (c >= '0' && c <= '9'); }
bool InNumber(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// True when `token` is a number whose magnitude no double holds. The parser
// would reject the whole document for it; such a member is treated as having
// no usable value instead.
bool OverflowsDouble(std::string_view token) {
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The number must fill the whole token: for 1e400-2 the conversion stops at the second minus, so
  // the malformed token stays as it is for the parser to reject.
  return error == std::errc::result_out_of_range && end == token.data() + token.size();
}

}  // namespace

std::optional<std::string> NullOverflowingNumbers(std::string_view text) {
  std::optional<std::string> rewritten;
  std::size_t copied = 0;  // text[0, copied) is already in `rewritten`
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (StartsNumber(c)) {
      std::size_t end = i + 1;
      while (end < text.size() && InNumber(text[end])) ++end;
      if (OverflowsDouble(text.substr(i, end - i))) {
        if (!rewritten) rewritten.emplace().reserve(text.size());
        // For [1,1e400] the number starts at 3 and ends at 8: "[1," and null are appended, and the
        // closing bracket follows with the tail after the loop.
        rewritten->append(text.substr(copied, i - copied));
        rewritten->append("null");
        copied = end;
      }
      // Stops on the token's last character, since the loop's own increment moves past it.
      i = end - 1;
    }
  }
  if (rewritten) rewritten->append(text.substr(copied));
  return rewritten;
}

bool JsonNestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closing brackets must not push the depth below zero, or later opening ones could
      // nest past the limit uncounted.
      --depth;
    }
  }
  return false;
}

nlohmann::json ParseOutsideJson(std::string_view text, std::string_view what,
                                const OutsideJsonLimits& limits) {
  if (text.size() > limits.MaxBytes) {
    throw OutsideJsonLimitError(std::string(what) + " is larger than the limit of " +
                                std::to_string(limits.MaxBytes) + " bytes");
  }
  if (JsonNestsDeeperThan(text, limits.MaxDepth)) {
    throw OutsideJsonLimitError(std::string(what) + " nests arrays and objects deeper than " +
                                std::to_string(limits.MaxDepth) + " levels");
  }
  const auto rewritten = NullOverflowingNumbers(text);
  // This view may point into `rewritten`, which therefore has to live until the parse is done.
  const std::string_view parsed = rewritten ? std::string_view(*rewritten) : text;
  return nlohmann::json::parse(parsed.begin(), parsed.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace orvex
