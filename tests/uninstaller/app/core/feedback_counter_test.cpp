// The feedback page's counter: characters, not bytes, held to 50.
#include "uninstaller/app/core/feedback_counter.h"

#include <gtest/gtest.h>

namespace orvex::uninstaller {
namespace {

// Runs CountFeedback over texts below, at and above the limit and compares the kept text, the
// count and both flags: at exactly 50 characters enabled is already false while cut is still
// false, and "xyz" on top leaves the count at 50 and turns cut true.
TEST(FeedbackCounter, CountsCharactersAndCutsAtFifty) {
  const std::wstring fifty(50, L'问');
  struct Case {
    std::wstring text;
    std::wstring kept;
    int count;
    bool cut, enabled;
  } cases[] = {
      {L"", L"", 0, false, true},
      {L"abc", L"abc", 3, false, true},
      {fifty.substr(0, 49), fifty.substr(0, 49), 49, false, true},
      {fifty, fifty, 50, false, false},
      {fifty + L"xyz", fifty, 50, true, false},
  };
  for (const Case& c : cases) {
    const FeedbackCount count = CountFeedback(c.text);
    EXPECT_EQ(count.text, c.kept);
    EXPECT_EQ(count.count, c.count);
    EXPECT_EQ(count.cut, c.cut);
    EXPECT_EQ(count.enabled, c.enabled);
  }
}

}  // namespace
}  // namespace orvex::uninstaller
