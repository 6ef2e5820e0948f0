/*
 * Checks that the notice size limit is read from the environment in MiB and that an oversized
 * notice is refused with a text.
 */
#include "host/core/channel/notice_limit.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace orvex::channel {
namespace {

TEST(NoticeLimit, ASettingWithADefaultAndTheTextOfARefusal) {
  {
    testing::ScopedEnv unset("ORVEX_NOTICE_LIMIT_MB", nullptr);
    EXPECT_EQ(NoticeLimitBytes(), int64_t{8} << 20);
  }
  {
    testing::ScopedEnv two("ORVEX_NOTICE_LIMIT_MB", "2");
    EXPECT_EQ(NoticeLimitBytes(), int64_t{2} << 20);
  }
  // Zero, negative, fractional, non-numeric and overflowing settings all fall back to 8 MiB.
  for (const char* bad : {"0", "-1", "1.5", "lots", "99999999999999999"}) {
    testing::ScopedEnv wrong("ORVEX_NOTICE_LIMIT_MB", bad);
    EXPECT_EQ(NoticeLimitBytes(), int64_t{8} << 20) << bad;
  }
  // A size equal to the limit passes; an empty text means accepted.
  EXPECT_EQ(NoticeTooLarge(100, 100), "");
  EXPECT_EQ(NoticeTooLarge(0, 1), "");
  EXPECT_EQ(NoticeTooLarge(101, 100),
            "the notice of 101 bytes is larger than the limit of 100 bytes");
}

}  // namespace
}  // namespace orvex::channel
