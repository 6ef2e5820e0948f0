/*
 * Runs Range header texts through ParseByteRange against a file size, then hands the answer to
 * ContentRangeHeader to get the response header. A header that cannot be read, or that asks for
 * several ranges, falls back to the whole file, while a readable range with no byte inside the
 * file is unsatisfiable.
 */
#include "host/core/browser/byte_range.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using Kind = ByteRangeAnswer::Kind;

// first and last are both inclusive and are compared only for Partial rows.
struct RangeCase {
  const char* header;
  uint64_t size;
  Kind kind;
  uint64_t first, last;
  const char* contentRange;  // expected Content-Range, or nullptr for a whole answer
};

TEST(ByteRange, AnswersEachHeaderForm) {
  // Ends past the file are clamped: bytes=90-500 of 100 gives 90-99, and the suffix form bytes=-30
  // starts at 100 - 30 = 70. An end of 2^64 - 1 still fits and is clamped, but a start too large
  // for 64 bits makes the header unreadable.
  const RangeCase cases[] = {
      {"", 100, Kind::Whole, 0, 0, nullptr},
      {"bytes=0-", 100, Kind::Partial, 0, 99, "bytes 0-99/100"},
      {"bytes=10-19", 100, Kind::Partial, 10, 19, "bytes 10-19/100"},
      {"bytes=90-500", 100, Kind::Partial, 90, 99, "bytes 90-99/100"},
      {"bytes=-30", 100, Kind::Partial, 70, 99, "bytes 70-99/100"},
      {"bytes=-300", 100, Kind::Partial, 0, 99, "bytes 0-99/100"},
      {"Bytes = 5-5 ", 100, Kind::Partial, 5, 5, "bytes 5-5/100"},
      {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0, "bytes */0"},
      {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=20-10", 100, Kind::Whole, 0, 0, nullptr},
      {"bytes=0-1,5-6", 100, Kind::Whole, 0, 0, nullptr},
      {"bytes=a-b", 100, Kind::Whole, 0, 0, nullptr},
      {"items=0-10", 100, Kind::Whole, 0, 0, nullptr},
      {"bytes 0-10", 100, Kind::Whole, 0, 0, nullptr},
      {"bytes=", 100, Kind::Whole, 0, 0, nullptr},
      {"bytes=0-18446744073709551615", 10, Kind::Partial, 0, 9, "bytes 0-9/10"},
      {"bytes=99999999999999999999-", 10, Kind::Whole, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const ByteRangeAnswer a = ParseByteRange(c.header, c.size);
    // A wrong kind ends the test here, since the checks below depend on it.
    ASSERT_EQ(a.kind, c.kind);
    if (c.kind == Kind::Partial) {
      EXPECT_EQ(a.first, c.first);
      EXPECT_EQ(a.last, c.last);
      EXPECT_EQ(a.Length(), c.last - c.first + 1);
    }
    if (c.contentRange != nullptr) {
      EXPECT_EQ(ContentRangeHeader(a, c.size), c.contentRange);
    }
  }
}

}  // namespace
}  // namespace orvex
