/*
 * Checks how the window limit is read from the environment and when it counts as reached.
 */
#include "host/core/window/window_limit.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace orvex::window {
namespace {

TEST(WindowLimit, ASettingWithADefaultAndRoomUpToIt) {
  {
    testing::ScopedEnv unset("ORVEX_WINDOW_LIMIT", nullptr);
    EXPECT_EQ(WindowLimit(), 32);
  }
  {
    testing::ScopedEnv three("ORVEX_WINDOW_LIMIT", "3");
    EXPECT_EQ(WindowLimit(), 3);
  }
  // Unusable settings fall back to 32 and are not clamped; the last one is too large for a 32-bit
  // integer.
  for (const char* bad : {"0", "-2", "many", "3.5", "99999999999"}) {
    testing::ScopedEnv wrong("ORVEX_WINDOW_LIMIT", bad);
    EXPECT_EQ(WindowLimit(), 32) << bad;
  }
  // An empty text means there is room for another window.
  EXPECT_EQ(WindowLimitReached(0, 3), "");
  EXPECT_EQ(WindowLimitReached(2, 3), "");
  EXPECT_EQ(WindowLimitReached(3, 3), "the program has 3 windows open, its limit of 3");
  EXPECT_EQ(WindowLimitReached(5, 3), "the program has 5 windows open, its limit of 3");
}

}  // namespace
}  // namespace orvex::window
