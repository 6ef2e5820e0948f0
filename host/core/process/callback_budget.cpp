/*
 * A counting semaphore built from a mutex and a condition variable.
 */
#include "host/core/process/callback_budget.h"

namespace orvex::process {

void CallbackBudget::Acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return used_ < places_; });
  ++used_;
}

void CallbackBudget::Release() {
  {
    std::lock_guard lock(mutex_);
    // An unmatched release must not wrap the unsigned count below zero.
    if (used_ > 0) --used_;
  }
  freed_.notify_one();
}

std::size_t CallbackBudget::InUse() const {
  std::lock_guard lock(mutex_);
  return used_;
}

}  // namespace orvex::process
