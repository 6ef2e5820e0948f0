// The clock watcher against the real system clock. Setting the clock needs
// CAP_SYS_TIME; it is set to the time it already shows, which the kernel
// still counts as a change.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/framework/x11/time_change_watcher.h"
#include "x11_test_support.h"

namespace orvex::x11::test {
namespace {

// Re-sets the clock to now; false (with errno) when not allowed.
bool ResetClockToNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return clock_settime(CLOCK_REALTIME, &now) == 0;
}

bool PumpUntil(const std::function<bool()>& done) {
  return WaitUntil([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return done();
  });
}

TEST(TimeChangeWatcher, EverySetOfTheClockIsReported) {
  int changes = 0;
  TimeChangeWatcher watcher([&] { ++changes; });
  ASSERT_TRUE(watcher.Active());
  if (!ResetClockToNow()) {
    GTEST_SKIP() << "cannot set the clock here: " << std::strerror(errno);
  }

  ASSERT_TRUE(PumpUntil([&] { return changes == 1; }));
  // Re-armed: a second set is seen too, and a quiet clock reports nothing.
  ASSERT_TRUE(ResetClockToNow());
  ASSERT_TRUE(PumpUntil([&] { return changes == 2; }));
  for (int i = 0; i < 20; ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_EQ(changes, 2);
}

TEST(TimeChangeWatcher, AGoneWatcherCallsNothing) {
  int changes = 0;
  {
    TimeChangeWatcher watcher([&] { ++changes; });
  }
  if (!ResetClockToNow()) {
    GTEST_SKIP() << "cannot set the clock here: " << std::strerror(errno);
  }
  for (int i = 0; i < 20; ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_EQ(changes, 0);
}

TEST(TimeChangeWatcher, AHandlerThatThrowsDoesNotStopLaterNotices) {
  int changes = 0;
  TimeChangeWatcher watcher([&] {
    ++changes;
    throw std::runtime_error("handler failed");
  });
  if (!ResetClockToNow()) {
    GTEST_SKIP() << "cannot set the clock here: " << std::strerror(errno);
  }
  ASSERT_TRUE(PumpUntil([&] { return changes == 1; }));
  ASSERT_TRUE(ResetClockToNow());
  EXPECT_TRUE(PumpUntil([&] { return changes == 2; }));
}

}  // namespace
}  // namespace orvex::x11::test
