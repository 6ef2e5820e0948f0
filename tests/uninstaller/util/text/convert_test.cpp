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
  EXPECT_EQ(Utf8ToWide("\xFF" "b"), L"\uFFFDb");
}
