/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, first on well-formed text and
 * then on broken input. Broken input does not fail: it yields U+FFFD and conversion goes on.
 */
#include "host/core/text/utf16.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

std::string ToUtf8(const std::u16string& units) {
  std::string out;
  AppendUtf16AsUtf8(out, units.data(), units.size());
  return out;
}

std::u16string ToUtf16(std::string_view text) {
  // The old content proves that the conversion replaces its output, unlike AppendUtf16AsUtf8,
  // which adds to it.
  std::u16string out = u"left over";
  Utf8ToUtf16(text, out);
  return out;
}

TEST(Utf16Test, WellFormedTextRoundTripsInBothDirections) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"empty", u"", ""},
      {"ascii", u"SYS", "SYS"},
      {"two-byte", u"caf\u00e9", "caf\xc3\xa9"},
      {"three-byte", u"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},
      {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"highest code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
  }
}

// The bytes EF BF BD are U+FFFD. In a reversed pair neither half has its partner in the right
// place, so two come out. The "x" after a lone high surrogate is kept, not swallowed as its second
// half.
TEST(Utf16Test, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"lone high at end", u"a\xD83D", "a\xef\xbf\xbd"},
      {"lone low", u"\xDE00z", "\xef\xbf\xbdz"},
      {"high then non-surrogate", u"\xD83Dx", "\xef\xbf\xbdx"},
      {"reversed pair", u"\xDE00\xD83D", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
  }
}

// A valid beginning that is cut short counts as one broken sequence: E4 B8 before "z" gives one
// U+FFFD, and "z" is read afresh. In E0 80 AF the 80 may not follow E0, so each of the three bytes
// is replaced by itself.
TEST(Utf16Test, MalformedUtf8BecomesOneReplacementPerBrokenSequence) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong two-byte", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short before ascii", "\xe4\xb8z", u"\uFFFDz"},
      {"cut short at end", "ok\xf0\x9f\x98", u"ok\uFFFD"},
      {"invalid lead", "\xff", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
  }
}

}  // namespace
}  // namespace orvex
