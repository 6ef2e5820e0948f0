#include <gtest/gtest.h>

#include <clocale>

#include "host/core/text/locale_charset.h"

namespace orvex {
namespace {

const std::string kNiHao = "\xE4\xBD\xA0\xE5\xA5\xBD";  // 你好 in UTF-8

TEST(LocaleCharset, ConvertsBetweenUtf8AndACodePage) {
  struct Case {
    const char* charset;
    std::string utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"GB18030", kNiHao + "ab",
       "\xC4\xE3\xBA\xC3"
       "ab"},
      {"CP936", kNiHao, "\xC4\xE3\xBA\xC3"},
      {"ISO-8859-1",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xFC\xDF"
       "e"},
      {"UTF-8", "plain", "plain"},
      {"UTF-8", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCharset(c.utf8, c.charset), c.bytes) << c.charset;
    EXPECT_EQ(CharsetToUtf8(c.bytes, c.charset), c.utf8) << c.charset;
  }
}

TEST(LocaleCharset, ReplacesWhatCannotBeConverted) {
  // Characters the code page lacks become "?", one per character.
  EXPECT_EQ(Utf8ToCharset("a" + kNiHao + "b", "ISO-8859-1"), "a??b");
  // Invalid UTF-8 input: one "?" per bad byte sequence.
  EXPECT_EQ(Utf8ToCharset("a\xFF"
                          "b\xE4\xBD",
                          "ISO-8859-1"),
            "a?b?");
  // Bytes not valid in the set become U+FFFD, so the result is valid UTF-8.
  EXPECT_EQ(CharsetToUtf8("a\xFF"
                          "b",
                          "UTF-8"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(CharsetToUtf8("a\xC4", "GB18030"), "a\xEF\xBF\xBD");
  // Forms the C library lets through unconverted are replaced as well: one
  // U+FFFD for each byte of a five-byte form, as no byte starts a sequence.
  EXPECT_EQ(CharsetToUtf8("a\xF9\x90\x97\x90\x9B"
                          "b\xED\xA0\x80",
                          "UTF-8"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(CharsetToUtf8(std::string("a\0b", 3), "UTF-8"), std::string("a\0b", 3));
  EXPECT_THROW(Utf8ToCharset("x", "NO-SUCH-CHARSET"), std::invalid_argument);
}

// Long texts made mostly of refused bytes come out whole and in order. The
// conversion once re-cleared the rest of its output for every refused byte,
// so a megabyte of them took minutes with every window waiting.
TEST(LocaleCharset, LongTextsOfRefusedBytesConvertWhole) {
  const size_t n = size_t{1} << 20;
  const std::string bad(n, '\xFF');
  std::string expected;
  expected.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) expected += "\xEF\xBF\xBD";
  EXPECT_TRUE(CharsetToUtf8(bad, "UTF-8") == expected);
  EXPECT_TRUE(Utf8ToCharset(bad, "ISO-8859-1") == std::string(n, '?'));
  // Refused bytes between good ones, each kept in its place.
  std::string mixed, mixedExpected;
  for (size_t i = 0; i < n / 4; ++i) {
    mixed += "a\xFF" + kNiHao;
    mixedExpected += "a\xEF\xBF\xBD" + kNiHao;
  }
  EXPECT_TRUE(CharsetToUtf8(mixed, "UTF-8") == mixedExpected);
  EXPECT_TRUE(CharsetToUtf8(std::string(n, '\x80'), "GB18030").size() == n * 3);
}

TEST(LocaleCharset, FollowsTheLocaleAndReadsPlainCAsUtf8) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(LocaleCharset(), "UTF-8");
  EXPECT_EQ(ToLocaleCharset(kNiHao), kNiHao);
  if (std::setlocale(LC_ALL, "C.UTF-8") != nullptr) {
    EXPECT_EQ(LocaleCharset(), "UTF-8");
    EXPECT_EQ(FromLocaleCharset(kNiHao), kNiHao);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// The system's 8-bit text under a legacy locale, as on a Chinese desktop that
// never moved to UTF-8. scripts/install-deps generates the locale.
TEST(LocaleCharset, FollowsALegacyLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "zh_CN.GB18030"), nullptr)
      << "the zh_CN.GB18030 locale is not generated; run scripts/install-deps";
  EXPECT_EQ(LocaleCharset(), "GB18030");
  EXPECT_EQ(ToLocaleCharset(kNiHao + "ab"),
            "\xC4\xE3\xBA\xC3"
            "ab");
  EXPECT_EQ(FromLocaleCharset("\xC4\xE3\xBA\xC3"), kNiHao);
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace orvex
