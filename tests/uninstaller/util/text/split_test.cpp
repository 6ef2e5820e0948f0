/*
 * Checks the wide and narrow splitters against tables of delimiter, text and expected pieces. One
 * wide table serves both SplitString and SplitText, which keeps their pieces in step. The narrow
 * splitter has its own table because it treats the delimiter as a set of characters, not as one
 * string. The boolean result is false when a piece is empty or the delimiter is.
 */
#include "uninstaller/util/text/split.h"

#include <gtest/gtest.h>

using namespace orvex::util;

namespace {

struct WideSplitCase {
  std::wstring delimiter;
  std::wstring text;
  std::vector<std::wstring> pieces;
  bool result;  // SplitString's verdict
};

// A delimiter at the very end adds no empty piece: "a,b," gives a and b, and "," alone gives just
// the empty piece before it. Matching runs from the left, so "a:::b" cut at "::" leaves ":b".
const WideSplitCase kWideCases[] = {
    {L",", L"a,b,c", {L"a", L"b", L"c"}, true},
    {L",", L"a,,b", {L"a", L"", L"b"}, false},
    {L",", L"a,b,", {L"a", L"b"}, true},
    {L",", L",a", {L"", L"a"}, false},
    {L",", L",", {L""}, false},
    {L",", L"", {}, true},
    {L",", L"abc", {L"abc"}, true},
    {L"::", L"a::b:c::", {L"a", L"b:c"}, true},
    {L"::", L"a:::b", {L"a", L":b"}, true},
    {L"\u4e2d", L"x\u4e2dy", {L"x", L"y"}, true},
};

TEST(SplitString, CutsAtEveryDelimiterAndJudgesEmptyPieces) {
  for (const auto& c : kWideCases) {
    // The old element shows that the output is replaced, not appended to.
    std::vector<std::wstring> pieces = {L"left over"};
    EXPECT_EQ(SplitString(c.delimiter, c.text, pieces), c.result) << c.text;
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(SplitString, EmptyDelimiterGivesWholeTextAndFalse) {
  std::vector<std::wstring> pieces = {L"old"};
  EXPECT_FALSE(SplitString(L"", L"a,b", pieces));
  EXPECT_EQ(pieces, std::vector<std::wstring>{L"a,b"});
  EXPECT_FALSE(SplitString(L"", L"", pieces));
  EXPECT_EQ(pieces, std::vector<std::wstring>{L""});
}

TEST(SplitText, SamePiecesWithoutVerdict) {
  for (const auto& c : kWideCases) EXPECT_EQ(SplitText(c.text, c.delimiter), c.pieces) << c.text;
  // SplitText differs here: SplitString gives one empty piece for the same input.
  EXPECT_TRUE(SplitText(L"", L"").empty());
  EXPECT_EQ(SplitText(L"a,b", L""), std::vector<std::wstring>{L"a,b"});
}

struct NarrowSplitCase {
  std::string delimiter;
  std::string text;
  std::vector<std::string> pieces;
  bool result;
};

// In "a\n\r\nb" the lone \n cuts first, then \r\n cuts once as a pair, which leaves one empty
// piece between a and b.
TEST(SplitNarrow, CutsAtAnyDelimiterCharacterAndSkipsWholePairs) {
  const NarrowSplitCase cases[] = {
      {",", "a,,b", {"a", "", "b"}, false},
      {",", "a,b,", {"a", "b"}, true},
      {",", "", {}, true},
      {"\r\n", "one\r\ntwo\r\n", {"one", "two"}, true},
      {"\r\n", "one\r\n\r\nthree", {"one", "", "three"}, false},
      // A lone character of the pair cuts by itself and swallows nothing else.
      {"\r\n", "a\nb", {"a", "b"}, true},
      {"\r\n", "a\rb\r\nc", {"a", "b", "c"}, true},
      {"\r\n", "a\n\nb", {"a", "", "b"}, false},
      {"\r\n", "tail\r", {"tail"}, true},
      {"\r\n", "a\n\r\nb", {"a", "", "b"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> pieces = {"left over"};
    EXPECT_EQ(SplitNarrow(c.delimiter, c.text, pieces), c.result) << c.text;
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
  std::vector<std::string> pieces;
  EXPECT_FALSE(SplitNarrow("", "a,b", pieces));
  EXPECT_EQ(pieces, std::vector<std::string>{"a,b"});
}

}  // namespace
