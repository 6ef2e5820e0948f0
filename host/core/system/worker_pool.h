#pragma once
// A few threads that take jobs from a queue, for the bridge's background
// work (downloads, readers of running programs). A thread per job had no
// bound: a page that started hundreds of downloads spent the process's file
// descriptors and threads until starting a program or opening a window
// failed. Here at most `maxThreads` jobs run at once and the rest wait their
// turn, in the order they came.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvex::system {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t maxThreads);
  // Lets the queued jobs run, then joins every thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job; a thread is started for it while fewer than the maximum
  // exist and none is idle. A job's exception is caught and traced (context
  // "WorkerPool"), so one job cannot end the others' thread.
  void Submit(std::function<void()> job);

  std::size_t MaxThreads() const { return maxThreads_; }
  // Jobs waiting for a thread (not those running).
  std::size_t Waiting() const;

 private:
  void Work();

  const std::size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Raises the soft limit of open file descriptors to the hard limit, so a busy
// host does not fail at the usual 1,024. Answers the soft limit in force
// afterwards.
unsigned long long RaiseDescriptorLimit();

}  // namespace orvex::system
