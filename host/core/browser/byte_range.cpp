/*
 * Turns a Range header into the inclusive byte span to serve, and that answer back into
 * Content-Range text. ParseByteRange peels the value from the left: the unit, the equals sign,
 * then the two numbers around the dash. Text it cannot read falls back to the whole content, while
 * a readable range that selects no byte is Unsatisfiable.
 */
#include "host/core/browser/byte_range.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace orvex {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// from_chars takes no plus sign or leading space, and the end check refuses trailing text, so
// "+5", "5x" and a number too big for 64 bits all give none.
std::optional<uint64_t> ParseNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool StartsWithBytesUnit(std::string_view s) {
  static constexpr std::string_view kUnit = "bytes";
  if (s.size() < kUnit.size()) return false;
  for (size_t i = 0; i < kUnit.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != kUnit[i]) return false;
  return true;
}

}  // namespace

ByteRangeAnswer ParseByteRange(std::string_view header, uint64_t size) {
  ByteRangeAnswer whole;
  header = Trim(header);
  if (!StartsWithBytesUnit(header)) return whole;
  header = Trim(header.substr(5));
  if (header.empty() || header.front() != '=') return whole;
  const std::string_view rangeText = Trim(header.substr(1));
  if (rangeText.find(',') != std::string_view::npos) return whole;
  const auto dash = rangeText.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view firstText = Trim(rangeText.substr(0, dash));
  const std::string_view lastText = Trim(rangeText.substr(dash + 1));

  ByteRangeAnswer answer;
  answer.kind = ByteRangeAnswer::Kind::Partial;
  if (firstText.empty()) {
    // "bytes=-N": the last N bytes.
    const auto suffix = ParseNumber(lastText);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return {ByteRangeAnswer::Kind::Unsatisfiable, 0, 0};
    // With size 1000, a suffix of 200 gives 800-999, and one of 5000 is cut to 0-999.
    answer.first = *suffix >= size ? 0 : size - *suffix;
    answer.last = size - 1;
    return answer;
  }
  const auto first = ParseNumber(firstText);
  if (!first) return whole;
  std::optional<uint64_t> last;
  if (!lastText.empty()) {
    last = ParseNumber(lastText);
    if (!last || *last < *first) return whole;  // malformed: ignore the header
  }
  // With size 0 every first position stops here, so size - 1 below cannot wrap.
  if (*first >= size) return {ByteRangeAnswer::Kind::Unsatisfiable, 0, 0};
  answer.first = *first;
  // With size 1000, "500-" gives 500-999 and "900-2000" gives 900-999.
  answer.last = (!last || *last >= size) ? size - 1 : *last;
  return answer;
}

std::string ContentRangeHeader(const ByteRangeAnswer& answer, uint64_t size) {
  if (answer.kind == ByteRangeAnswer::Kind::Partial)
    return "bytes " + std::to_string(answer.first) + "-" + std::to_string(answer.last) + "/" +
           std::to_string(size);
  return "bytes */" + std::to_string(size);
}

}  // namespace orvex
