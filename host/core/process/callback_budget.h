#pragma once
// How many posted callbacks one run may have waiting for the main loop. A
// worker takes a place before it posts and the main loop gives it back once
// the callback has run (or was dropped); while every place is taken the
// worker stops reading, the pipe fills, and the child waits in its write.
// So a child that writes faster than the page takes its callbacks costs the
// host a bounded amount of memory.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orvex::process {

class CallbackBudget {
 public:
  explicit CallbackBudget(std::size_t places) : places_(places) {}

  // Blocks until a place is free, then takes it.
  void Acquire();
  // Gives a place back (any thread).
  void Release();
  std::size_t InUse() const;

 private:
  const std::size_t places_;
  std::size_t used_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
};

}  // namespace orvex::process
