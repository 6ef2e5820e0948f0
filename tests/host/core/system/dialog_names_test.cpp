/*
 * Checks which file paths can be handed to a page as text: a path must be valid UTF-8 without a
 * NUL byte, and a refused one gets a message for the user.
 */
#include "host/core/system/dialog_names.h"

#include <gtest/gtest.h>

namespace orvex::system {
namespace {

TEST(DialogNames, OnlyNamesThatSurviveTheTripToThePageAreUsable) {
  struct Case {
    // A std::string, since a plain C string would end at the NUL of the last row.
    std::string path;
    bool usable;
  } cases[] = {
      {"/home/u/a.txt", true},
      {"/home/u/\xE4\xBD\xA0\xE5\xA5\xBD.txt", true},  // 你好
      {"/home/u/\xF0\x9F\x98\x80", true},
      {"", true},
      {"/home/u/caf\xE9.txt", false},  // Latin-1
      {"/home/u/\xFF", false},
      {"/home/u/\xC4\xE3\xBA\xC3/x", false},  // a GB18030 folder name
      {"/home/u/\xED\xA0\x80", false},        // an encoded surrogate
      {"/home/u/\xC0\xAF", false},            // an overlong slash
      {std::string("/a\0b", 4), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPageUsablePath(c.path), c.usable) << c.path;
  EXPECT_EQ(FirstUnusablePath({"/a", "/b\xFF", "/c\xFE"}), "/b\xFF");
  EXPECT_EQ(FirstUnusablePath({"/a", "/b"}), "");
  // The bad byte E9 becomes U+FFFD, so the message itself is valid UTF-8.
  EXPECT_EQ(UnusablePathMessage("/d/caf\xE9.txt"),
            "\xE2\x80\x9C/d/caf\xEF\xBF\xBD.txt\xE2\x80\x9D cannot be used: its name is not UTF-8 "
            "text. Rename it, or choose another.");
}

}  // namespace
}  // namespace orvex::system
