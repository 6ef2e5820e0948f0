/*
 * Counts nested calls per page in a mutex-guarded map; Enter adds one and returns a Level whose
 * destructor takes it off through Leave.
 */
#include "host/core/process/nesting_depth.h"

namespace orvex::process {

NestingDepth::Level NestingDepth::Enter(uint64_t page) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& depth = depths_[page];
  // With the default limit the 200th nested call gets a level and the 201st an empty one.
  if (depth >= limit_) return Level();
  ++depth;
  return Level(this, page);
}

int NestingDepth::Depth(uint64_t page) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = depths_.find(page);
  return found == depths_.end() ? 0 : found->second;
}

void NestingDepth::Leave(uint64_t page) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = depths_.find(page);
  if (found == depths_.end()) return;
  // A page no longer nesting leaves nothing behind.
  if (--found->second <= 0) depths_.erase(found);
}

}  // namespace orvex::process
