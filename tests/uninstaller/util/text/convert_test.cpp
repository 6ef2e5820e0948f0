#include "uninstaller/util/text/convert.h"

#include <gtest/gtest.h>

TEST(Convert, RoundTripsEveryPlane) {
  const std::wstring text = L"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

TEST(Convert, StopsAtFirstNul) {
  EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
}

TEST(Convert, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(Utf8ToWide("a\xC3"), L"a\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xFF"
                       "b"),
            L"\uFFFDb");
}

TEST(Convert, SurrogatePairsAndInvalidCodePoints) {
  // A UTF-16 pair kept in a wide string still becomes one character.
  EXPECT_EQ(WideToUtf8(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::wstring{wchar_t(0xD83D), L'x'}), "\xEF\xBF\xBDx");
  const struct {
    std::string utf8;
    std::wstring wide;
  } invalid[] = {
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& c : invalid) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
}

TEST(Convert, AnsiFollowsTheLocaleCharset) {
  // In the C locale the library treats the charset as UTF-8.
  EXPECT_EQ(WideToAnsi(L"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(AnsiToWide("\xC3\xA9"), L"\u00e9");
  EXPECT_EQ(WideToAnsi(std::wstring(L"a\0b", 3)), "a");
}
