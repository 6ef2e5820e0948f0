/*
 * Runs submitted jobs on threads that are started on demand and kept until the pool is destroyed.
 * Submit and the workers share the queue, the idle count and the stop flag, all under one mutex,
 * which is released while a job runs.
 */
#include "host/core/system/worker_pool.h"

#include <sys/resource.h>

#include <exception>

#include "host/core/log/log.h"

namespace orvex::system {

WorkerPool::WorkerPool(std::size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so a worker about to wait cannot miss both the flag and the wake-up.
    stopping_ = true;
  }
  ready_.notify_all();
  // Joined without the lock, because the workers need it to empty the queue and leave.
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(job));
  // Idle threads take the queue first; a new one only for what they cannot.
  if (queue_.size() > idle_ && threads_.size() < maxThreads_) {
    threads_.emplace_back([this] { Work(); });
  } else {
    ready_.notify_one();
  }
}

std::size_t WorkerPool::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    // Waiting releases the mutex, so the idle count Submit reads includes this thread.
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to do
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      OutputDebugErrorEx("WorkerPool", e);
    } catch (...) {
      OutputDebugError("WorkerPool,Exception:unknown");
    }
    job = nullptr;  // the job's captures go before the next wait
    lock.lock();
  }
}

unsigned long long RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    // Only the soft limit changes; raising it up to the hard limit needs no privilege.
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      limit = raised;
    } else if (limit.rlim_max == RLIM_INFINITY) {
      // The kernel caps descriptors at fs.nr_open (2^20 by default).
      raised.rlim_cur = rlim_t{1} << 20;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
  }
  return static_cast<unsigned long long>(limit.rlim_cur);
}

}  // namespace orvex::system
