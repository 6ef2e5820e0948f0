/*
 * Tests URL encoding and decoding and the hex digit helpers, with tables for the odd inputs and a
 * round trip over all byte values.
 */
#include "uninstaller/util/text/url.h"

#include <gtest/gtest.h>

using namespace orvex::util;

namespace {

TEST(UrlEncode, KeepsUnreservedEncodesTheRest) {
  const struct {
    std::string text, encoded;
  } cases[] = {
      {"a b~c", "a+b~c"},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"\xC3\xA9", "%C3%A9"},
      {"+%&=/?", "%2B%25%26%3D%2F%3F"},
      {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
}

TEST(UrlDecode, UndoesUrlEncodeForEveryByte) {
  // Holds all 256 byte values, NUL included, so a conversion that stopped at a NUL would fail.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

// In "%%41" the first "%" takes "%4" as its two digits: "%" counts as 0, giving byte 4, and the
// "1" is left as plain text.
TEST(UrlDecode, ReadsPlusEscapesAndOddInput) {
  const struct {
    std::string text, decoded;
  } cases[] = {
      {"a+b", "a b"},
      {"%41%62", "Ab"},
      {"%c3%A9", "\xC3\xA9"},
      {"%zz", std::string(1, '\0')},  // characters that are no digits count as 0
      {"%G1", "\x01"},
      {"%%41", std::string("\x04") + "1"},
      // A "%" too near the end to carry two digits stays as written.
      {"100%", "100%"},
      {"ab%4", "ab%4"},
      {"%", "%"},
      {"%4", "%4"},
      {"%41%", "A%"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.text), c.decoded) << c.text;
}

TEST(HexDigits, BothDirections) {
  const char expected[] = "0123456789ABCDEF";
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(ToHexDigit(v), expected[v]);
    EXPECT_EQ(FromHexDigit(static_cast<wchar_t>(expected[v])), v);
  }
  EXPECT_EQ(ToHexDigit(-1), '\0');
  EXPECT_EQ(ToHexDigit(16), '\0');
  // Letters past F are not rejected but go on counting from A as 10, so G is 16 and z is 35. A
  // caller that needs a true hex digit must check for a result below 16.
  const struct {
    wchar_t c;
    int value;
  } cases[] = {{L'a', 10}, {L'f', 15}, {L'G', 16}, {L'z', 35},
               {L'Z', 35}, {L'-', 0},  {L' ', 0},  {L'\u00E9', 0}};
  for (const auto& c : cases) EXPECT_EQ(FromHexDigit(c.c), c.value) << static_cast<int>(c.c);
}

}  // namespace
