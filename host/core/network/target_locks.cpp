/*
 * Keeps one shared set of held keys: a Hold adds its key once no other has it and erases it when
 * destroyed, while the mutex is locked only around the set.
 */
#include "host/core/network/target_locks.h"

#include <filesystem>

namespace orvex::network {

TargetLocks& TargetLocks::Instance() {
  static TargetLocks locks;
  return locks;
}

std::string TargetLocks::KeyOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool TargetLocks::IsHeld(const std::string& path) {
  std::lock_guard lock(mutex_);
  return held_.count(KeyOf(path)) != 0;
}

// `key` should come from KeyOf, the form IsHeld looks up.
TargetLocks::Hold::Hold(TargetLocks& locks, std::string key) : locks_(locks), key_(std::move(key)) {
  std::unique_lock lock(locks_.mutex_);
  locks_.released_.wait(lock, [&] { return locks_.held_.count(key_) == 0; });
  locks_.held_.insert(key_);
}

TargetLocks::Hold::~Hold() {
  {
    std::lock_guard lock(locks_.mutex_);
    locks_.held_.erase(key_);
  }
  // Waiters for different keys share this condition, so waking just one could pick a waiter whose
  // key is still held.
  locks_.released_.notify_all();
}

}  // namespace orvex::network
