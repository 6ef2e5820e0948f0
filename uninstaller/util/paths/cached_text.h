#pragma once
// A process-wide text filled by the first computation that gives a non-empty
// answer. An empty answer is not kept, so the next call asks the system again.
// The computation runs under the lock: racing first calls never store twice
// and never read a half-written text.
#include <mutex>
#include <string>
#include <utility>

namespace orvex::util {

class CachedText {
 public:
  template <class Compute>
  std::wstring Get(Compute&& compute) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!value_.empty()) return value_;
    std::wstring computed = std::forward<Compute>(compute)();
    if (!computed.empty()) value_ = computed;
    return computed;
  }

 private:
  std::mutex mutex_;
  std::wstring value_;
};

}  // namespace orvex::util
