#pragma once
// How deep a page nests its waiting calls. A call that runs the page's
// callbacks while it waits ("StartRun", "StartRunEx") lets the callback call
// again, and each level holds a wait of the host on its stack: at about
// 1,200 levels the host's stack ran out and every window was gone. Each
// page may nest such calls to a bound; the call beyond it is refused.
#include <cstdint>
#include <map>
#include <mutex>

namespace orvex::process {

// Far below where the stack runs out, even in a sanitized build, and far
// above any page that nests on purpose.
inline constexpr int kMaxNestedRuns = 200;

class NestingDepth {
 public:
  explicit NestingDepth(int limit = kMaxNestedRuns) : limit_(limit) {}

  // One level of a page's nesting, given back when it ends.
  class Level {
   public:
    Level() = default;
    Level(Level&& other) noexcept : owner_(other.owner_), page_(other.page_) {
      other.owner_ = nullptr;
    }
    Level& operator=(Level&&) = delete;
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    ~Level() {
      if (owner_ != nullptr) owner_->Leave(page_);
    }
    // False for the refused call beyond the limit.
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class NestingDepth;
    Level(NestingDepth* owner, uint64_t page) : owner_(owner), page_(page) {}
    NestingDepth* owner_ = nullptr;
    uint64_t page_ = 0;
  };

  // A level for `page`, or an empty one when the page already holds `limit`.
  Level Enter(uint64_t page);
  int Depth(uint64_t page) const;
  int Limit() const { return limit_; }

 private:
  void Leave(uint64_t page);

  const int limit_;
  mutable std::mutex mutex_;
  std::map<uint64_t, int> depths_;
};

}  // namespace orvex::process
