#include "host/core/process/nesting_depth.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace orvex::process {
namespace {

// Each page nests up to the limit; the call beyond it is refused and the
// levels are given back as the calls end, so the page may nest again.
TEST(NestingDepth, EachPageNestsUpToTheLimitAndNoFurther) {
  NestingDepth depth(3);
  int refusedAt = 0;
  std::function<void(int)> nest = [&](int level) {
    NestingDepth::Level held = depth.Enter(7);
    if (!held) {
      refusedAt = level;
      return;
    }
    EXPECT_EQ(depth.Depth(7), level);
    // Another page is not held back by this one.
    EXPECT_TRUE(depth.Enter(8));
    nest(level + 1);
  };
  nest(1);
  EXPECT_EQ(refusedAt, 4);
  EXPECT_EQ(depth.Depth(7), 0);
  EXPECT_EQ(depth.Depth(8), 0);
  // Levels held side by side count too, and moving one keeps it held.
  std::vector<NestingDepth::Level> held;
  for (int i = 0; i < 3; ++i) held.push_back(depth.Enter(7));
  EXPECT_FALSE(depth.Enter(7));
  held.pop_back();
  EXPECT_TRUE(depth.Enter(7));
  EXPECT_EQ(depth.Depth(7), 2);
  held.clear();
  EXPECT_EQ(depth.Depth(7), 0);
  EXPECT_EQ(NestingDepth().Limit(), kMaxNestedRuns);
}

}  // namespace
}  // namespace orvex::process
