#include "uninstaller/util/text/convert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

using namespace orvex::util;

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

// The locale's charset is not always UTF-8: under a legacy Chinese locale the
// system texts are GB18030. setlocale changes the whole process, so the
// conversions run in a child that exits 0 when every answer was right.
void ConvertUnderGb18030() {
  if (!std::setlocale(LC_ALL, "zh_CN.GB18030")) std::exit(3);
  const bool ok = WideToAnsi(L"中文") == "\xD6\xD0\xCE\xC4" &&
                  AnsiToWide("\xD6\xD0\xCE\xC4") == L"中文" &&
                  // A character GB18030 reaches only with four bytes.
                  WideToAnsi(L"\U0001F600") == "\x94\x39\xFC\x36" &&
                  // A stray byte of a file name round-trips as its stand-in.
                  OsBytesToWide("\xD6\xD0\xFF") == std::wstring(L"中") + wchar_t(0xDCFF) &&
                  WideToOsBytes(OsBytesToWide("\xD6\xD0\xFF")) == "\xD6\xD0\xFF";
  std::exit(ok ? 0 : 1);
}

TEST(Convert, LegacyLocaleCharsetIsUsedForSystemText) {
  // scripts/install-deps generates the locale.
  locale_t gb = newlocale(LC_ALL_MASK, "zh_CN.GB18030", nullptr);
  if (!gb) GTEST_SKIP() << "locale zh_CN.GB18030 not generated (scripts/install-deps)";
  freelocale(gb);
  EXPECT_EXIT(ConvertUnderGb18030(), ::testing::ExitedWithCode(0), "");
}

TEST(Convert, FileNameBytesRoundTripUnderUtf8) {
  const struct {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"plain", L"plain"},
      {"caf\xC3\xA9", L"café"},
      {"caf\xE9", std::wstring(L"caf") + wchar_t(0xDCE9)},
      {"\xFF\xFE", std::wstring{wchar_t(0xDCFF), wchar_t(0xDCFE)}},
      {"\xED\xA0\x80", std::wstring{wchar_t(0xDCED), wchar_t(0xDCA0), wchar_t(0xDC80)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OsBytesToWide(c.bytes), c.wide);
    EXPECT_EQ(WideToOsBytes(c.wide), c.bytes);
  }
  // A stand-in that completes a UTF-16 pair stays part of the pair.
  EXPECT_EQ(WideToOsBytes(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}), "\xF0\x9F\x98\x80");
}
