/*
 * Checks conversion between UTF-16 and UTF-8 in both directions, and the counting of UTF-16 units
 * in UTF-8 text. Two wrappers turn the converters into calls that return a string, and tables of
 * named cases run through them. Well-formed text has to survive both ways, while broken input has
 * to come out as U+FFFD.
 */
#include "host/wire/utf16.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

std::string ToUtf8(const std::u16string& units) {
  std::string out;
  AppendUtf16AsUtf8(out, units.data(), units.size());
  return out;
}

std::u16string ToUtf16(std::string_view text) {
  // Starts non-empty, so a conversion that appends to the output instead of replacing it fails the
  // cases.
  std::u16string out = u"left over";
  Utf8ToUtf16(text, out);
  return out;
}

struct Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

TEST(Utf16Test, WellFormedTextRoundTripsInBothDirections) {
  const Case cases[] = {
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

TEST(Utf16Test, LoneSurrogatesBecomeReplacementCharacters) {
  // Surrogates are written as hex escapes because the language does not let a universal character
  // name stand for one.
  const Case cases[] = {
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

TEST(Utf16Test, MalformedUtf8BecomesOneReplacementPerBrokenSequence) {
  // A valid but unfinished prefix counts as one broken sequence, so e4 b8 gives one U+FFFD. In e0
  // 80 af the 80 may not follow e0, so the three bytes are replaced one by one.
  const Case cases[] = {
      {"stray continuation", u"a\uFFFDz", "a\x80z"},
      {"overlong two-byte", u"\uFFFD\uFFFD", "\xc0\xaf"},
      {"overlong three-byte", u"\uFFFD\uFFFD\uFFFD", "\xe0\x80\xaf"},
      {"encoded surrogate", u"\uFFFD\uFFFD\uFFFD", "\xed\xa0\x80"},
      {"past U+10FFFF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xf4\x90\x80\x80"},
      {"cut short before ascii", u"\uFFFDz", "\xe4\xb8z"},
      {"cut short at end", u"ok\uFFFD", "ok\xf0\x9f\x98"},
      {"invalid lead", u"\uFFFD", "\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf16Test, TheUnitCountOfUtf8TellsWhetherAWholeStringWasEncoded) {
  const Case cases[] = {
      {"empty", u"", ""},
      {"ascii", u"abs", "abs"},
      {"latin-1", u"caf\u00e9", "caf\xc3\xa9"},
      {"three-byte", u"\u4e2d", "\xe4\xb8\xad"},
      {"surrogate pair", u"a\U0001F600", "a\xf0\x9f\x98\x80"},
      {"embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A code point above U+FFFF takes two units, so "a" plus a four-byte sequence counts as 3.
    EXPECT_EQ(Utf16LengthOfUtf8(c.utf8), c.utf16.size());
  }
  // An encoder that stopped at a lone surrogate wrote less than the string.
  EXPECT_LT(Utf16LengthOfUtf8("caf\xc3\xa9"), std::u16string(u"caf\u00e9\xD800z").size());
}

}  // namespace
}  // namespace orvex
