/*
 * Checks the two steps that keep a window visible: joining the monitors into one rectangle, then
 * shrinking and moving the wanted window into it.
 */
#include "host/core/startup/screen_bounds.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvex {
namespace {

TEST(ScreenBounds, UnionOfMonitors) {
  const ScreenRect two[] = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
  // The right edge is 1920 + 1280 = 3200. The top is -200 and the lowest bottom is 1080, so the
  // height is 1280.
  EXPECT_EQ(UnionOfScreens(two, 2), (ScreenRect{0, -200, 3200, 1280}));
  EXPECT_EQ(UnionOfScreens(two, 1), (ScreenRect{0, 0, 1920, 1080}));
  EXPECT_EQ(UnionOfScreens(two, 0), ScreenRect{});
}

TEST(ScreenBounds, WindowsStayWithinTheScreens) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const ScreenRect screens{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    ScreenRect wanted;
    ScreenRect expected;
  };
  // Size is limited first, then position: 1800 with width 400 moves to 1920 - 400 = 1520. In the
  // last row left plus width exceeds 32 bits, so the arithmetic must not overflow.
  const Case cases[] = {
      {"fits", {40, 50, 420, 300}, {40, 50, 420, 300}},
      {"huge", {0, 0, 100000, 100000}, {0, 0, 1920, 1080}},
      {"huge and far", {90000, -90000, 100000, 500}, {0, 0, 1920, 500}},
      {"hanging over the right edge", {1800, 1000, 400, 300}, {1520, 780, 400, 300}},
      {"left of the screens", {-500, 10, 400, 300}, {0, 10, 400, 300}},
      {"empty", {10, 10, 0, -5}, {10, 10, 1, 1}},
      {"32-bit limits", {kMax, kMin, kMax, kMax}, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampToScreens(c.wanted, screens), c.expected) << c.name;
  // Two monitors side by side: the window may span both.
  EXPECT_EQ(ClampToScreens({100, 0, 3000, 900}, {0, 0, 3840, 1080}),
            (ScreenRect{100, 0, 3000, 900}));
  // Nothing known about the screens: only the empty size is mended.
  EXPECT_EQ(ClampToScreens({5, 6, 0, 70000}, {}), (ScreenRect{5, 6, 1, 70000}));
}

}  // namespace
}  // namespace orvex
