#include "host/core/system/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace orvex::system {
namespace {

// A gate the jobs wait at until the test opens it.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  void WaitForWaiting(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= n; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST(WorkerPool, RunsAtMostItsThreadsAtOnceAndEveryJobInTurn) {
  Gate gate;
  std::atomic<int> running{0}, most{0};
  std::mutex orderMutex;
  std::vector<int> order;
  {
    WorkerPool pool(3);
    for (int i = 0; i < 40; ++i) {
      pool.Submit([&, i] {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
          std::lock_guard<std::mutex> lock(orderMutex);
          order.push_back(i);
        }
        if (i < 3) gate.Pass();
        --running;
      });
    }
    // The first three hold every thread; the others wait in the queue.
    gate.WaitForWaiting(3);
    EXPECT_EQ(pool.Waiting(), 37u);
    gate.Open();
    // The pool's end lets every queued job run first.
  }
  EXPECT_EQ(most.load(), 3);
  std::sort(order.begin(), order.end());
  ASSERT_EQ(order.size(), 40u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i));
}

// One thread takes the jobs in the order they came, and a job that throws
// does not stop the ones after it.
TEST(WorkerPool, JobsRunInTurnAndAFailingOneDoesNotStopTheOthers) {
  std::vector<int> order;
  {
    WorkerPool pool(1);
    pool.Submit([] { throw std::runtime_error("job failed"); });
    for (int i = 0; i < 10; ++i) pool.Submit([&order, i] { order.push_back(i); });
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(WorkerPool, TheSoftDescriptorLimitIsRaisedToTheHardOne) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const unsigned long long now = RaiseDescriptorLimit();
  struct rlimit after {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(now, static_cast<unsigned long long>(after.rlim_cur));
  if (saved.rlim_max != RLIM_INFINITY) EXPECT_EQ(after.rlim_cur, saved.rlim_max);
  EXPECT_GT(after.rlim_cur, 256u);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace orvex::system
