#pragma once
// Runs two ends of a socket conversation at once, each on its own thread, and
// makes sure a deadlock between them fails the test instead of hanging the
// test run: when they have not both finished in time, their sockets are shut
// down, which makes a write stuck on a full socket fail.
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace orvex::test {

// True when both ends finished within `limit`.
inline bool RunBothWithin(std::chrono::seconds limit, std::initializer_list<int> fds,
                          const std::function<void()>& first, const std::function<void()>& second) {
  std::mutex mutex;
  std::condition_variable changed;
  int finished = 0;
  auto run = [&](const std::function<void()>& end) {
    end();
    std::lock_guard lock(mutex);
    ++finished;
    changed.notify_all();
  };
  std::thread a(run, std::cref(first));
  std::thread b(run, std::cref(second));
  bool inTime;
  {
    std::unique_lock lock(mutex);
    inTime = changed.wait_for(lock, limit, [&] { return finished == 2; });
  }
  if (!inTime)
    for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
  a.join();
  b.join();
  return inTime;
}

}  // namespace orvex::test
