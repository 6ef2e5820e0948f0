/*
 * Checks that a caption is cut by characters, not bytes, and that no multi-byte character is
 * split.
 */
#include "host/core/text/caption_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

TEST(CaptionText, CutsAtTheCharacterLimitOnACharacterBoundary) {
  struct Case {
    std::string caption;
    std::size_t limit;
    std::string expected;
  };
  const std::string e = "\xC3\xA9";             // é, two bytes
  const std::string han = "\xE9\xA1\xB5";       // 页, three bytes
  const std::string face = "\xF0\x9F\x98\x80";  // four bytes
  // With limit 3, "a", the three-byte and the four-byte character all stay, 8 bytes in total, and
  // "b" goes.
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {e + e + e + e, 3, e + e + e},
      {"a" + han + face + "b", 3, "a" + han + face},
      {"ab" + face, 2, "ab"},
      {"\xFF\xFE"
       "abc",
       3,
       "\xFF\xFE"
       "a"},  // stray bytes count one each
  };
  for (const auto& c : cases) EXPECT_EQ(ClampCaption(c.caption, c.limit), c.expected) << c.caption;
  // One-byte characters make the byte size equal to the character count, so the default limit can
  // be compared directly.
  const std::string huge(10u << 20, 'x');
  EXPECT_EQ(ClampCaption(huge).size(), kMaxCaptionCharacters);
}

}  // namespace
}  // namespace orvex
