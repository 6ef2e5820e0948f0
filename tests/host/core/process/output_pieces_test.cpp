/*
 * Checks that output read in chunks is cut into pieces without breaking a UTF-8 character.
 * CompleteUtf8Prefix says how many bytes can go out now, and OutputPieceCutter holds back the rest
 * and puts it before the next chunk. A caller reads no more than Room() bytes, passes them to
 * Take, and calls Finish at the end for any held tail.
 */
#include "host/core/process/output_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex::process {
namespace {

TEST(CompleteUtf8Prefix, LeavesOutOnlyAnUnfinishedCharacterAtTheEnd) {
  // Only a tail that later bytes could complete is left out: E4 announces three bytes, so
  // "a\xE4\xB8" gives 1. Bytes that can never become a character, such as FF or a stray 80, count
  // as complete.
  struct Case {
    const char* name;
    std::string bytes;
    size_t prefix;
  } cases[] = {
      {"empty", "", 0},
      {"ASCII", "abc", 3},
      {"whole two-byte", "a\xC3\xA9", 3},
      {"lead of two-byte", "a\xC3", 1},
      {"lead of three-byte", "a\xE4", 1},
      {"two of three", "a\xE4\xB8", 1},
      {"whole three-byte", "a\xE4\xB8\xAD", 4},
      {"three of four", "a\xF0\x9F\x98", 1},
      {"whole four-byte", "a\xF0\x9F\x98\x80", 5},
      {"stray continuation", "a\x80", 2},
      {"never a lead", "a\xFF", 2},
      {"overlong lead", "a\xC0", 2},
      {"four continuations", "\x80\x80\x80\x80", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteUtf8Prefix(c.bytes), c.prefix) << c.name;
}

TEST(OutputPieceCutter, KeepsACharacterSplitByTheReadWholeInTheNextPiece) {
  OutputPieceCutter cutter(true);
  // 4095 letters and the first byte of "é": the read ended inside it.
  std::string first(4095, 'x');
  first += '\xC3';
  ASSERT_EQ(cutter.Room(), kMaxOutputPiece);
  EXPECT_EQ(cutter.Take(first), std::string(4095, 'x'));
  EXPECT_EQ(cutter.Room(), kMaxOutputPiece - 1);
  // The held byte plus these 4095 bytes fill a piece exactly, which is why Room went down by one.
  const std::string rest = std::string("\xA9") + std::string(4094, 'y');
  const std::string second = cutter.Take(rest);
  EXPECT_EQ(second.size(), kMaxOutputPiece);
  EXPECT_EQ(second.substr(0, 2), "\xC3\xA9");
  EXPECT_EQ(cutter.Finish(), "");
}

TEST(OutputPieceCutter, GivesBackAnUnfinishedTailAtTheEndAndCutsOtherSetsAnywhere) {
  OutputPieceCutter utf8(true);
  EXPECT_EQ(utf8.Take("\xE4\xB8"), "");
  EXPECT_EQ(utf8.Finish(), "\xE4\xB8");

  OutputPieceCutter other(false);
  EXPECT_EQ(other.Take("a\xE4"), "a\xE4");
  EXPECT_EQ(other.Finish(), "");
}

TEST(OutputPieceCutter, RefusesMoreThanItsRoom) {
  OutputPieceCutter cutter(true);
  EXPECT_THROW(cutter.Take(std::string(kMaxOutputPiece + 1, 'x')), std::length_error);
}

}  // namespace
}  // namespace orvex::process
