// Work run in a child with a capped address space: its outcome comes back,
// and what it allocates never reaches the caller.
#include "host/core/package/capped_child.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace orvex {
namespace {

using Outcome = CappedChildResult::Outcome;

char* volatile gAllocated = nullptr;

TEST(CappedChild, ReportsHowTheWorkEnded) {
  constexpr std::uint64_t kRoom = std::uint64_t{64} << 20;
  struct Case {
    const char* what;
    CappedWork work;
    Outcome outcome;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"success", [](bool&) { return std::string(); }, Outcome::Succeeded, ""},
      {"an error text", [](bool&) { return std::string("bad header"); }, Outcome::Failed,
       "bad header"},
      {"a thrown error", [](bool&) -> std::string { throw std::runtime_error("thrown"); },
       Outcome::Failed, "thrown"},
      {"out of memory as the work saw it",
       [](bool& outOfMemory) {
         outOfMemory = true;
         return std::string("Couldn't allocate memory");
       },
       Outcome::OutOfMemory, ""},
      // Past the room: bad_alloc, or, under a sanitizer's allocator, the
      // child's death; either way the caller is told, and holds none of it.
      {"more than the room",
       [](bool&) {
         auto block = std::make_unique<char[]>(std::size_t{1} << 30);
         gAllocated = block.get();  // kept, so the allocation cannot be left out
         return std::string("allocated");
       },
       Outcome::OutOfMemory, ""},
      {"a child that dies", [](bool&) -> std::string { std::abort(); }, Outcome::OutOfMemory, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CappedChildResult result = RunCappedInChild(kRoom, c.work);
    EXPECT_EQ(result.Result, c.outcome);
    EXPECT_EQ(result.Text, c.text);
  }
}

TEST(CappedChild, LongTextsAreCut) {
  const auto result =
      RunCappedInChild(std::uint64_t{64} << 20, [](bool&) { return std::string(100000, 'x'); });
  EXPECT_EQ(result.Result, Outcome::Failed);
  EXPECT_EQ(result.Text, std::string(4096, 'x'));
}

}  // namespace
}  // namespace orvex
