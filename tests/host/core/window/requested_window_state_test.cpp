// A state the host asked for is what a page is told until the window manager
// has carried it out, or has let its time pass without answering.
#include "host/core/window/requested_window_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvex {
namespace {

using Clock = RequestedWindowState::Clock;
using namespace std::chrono_literals;

constexpr ObservedWindowState kNormal{false, true, false};
constexpr ObservedWindowState kMaximized{false, true, true};
constexpr ObservedWindowState kIconic{true, false, false};
constexpr ObservedWindowState kIconicMaximized{true, false, true};

// The code a page gets for one of the host's own shown windows, whose shown
// flag the host keeps itself.
int Code(RequestedWindowState& requested, const ObservedWindowState& observed,
         Clock::time_point at) {
  ObservedWindowState answer = requested.Answer(observed, at);
  answer.viewable = true;
  return GetWindowStateCode(answer);
}

TEST(RequestedWindowState, EachRequestIsAnsweredAtOnceBeforeTheWindowManagerActs) {
  struct Case {
    const char* what;
    ObservedWindowState before;
    std::vector<WindowStateAction> requests;
    int answer;
  };
  using A = WindowStateAction;
  const Case cases[] = {
      {"minimise", kNormal, {A::Minimize}, 1},
      {"maximise", kNormal, {A::Maximize}, 2},
      {"maximise a minimised window", kIconic, {A::Maximize}, 2},
      {"show normally", kMaximized, {A::ShowNormal}, 0},
      {"restore a minimised window that was maximised", kIconicMaximized, {A::Restore}, 2},
      {"restore a maximised window", kMaximized, {A::Restore}, 0},
      // A request follows the one still standing.
      {"maximise, minimise, restore", kNormal, {A::Maximize, A::Minimize, A::Restore}, 2},
      {"minimise, then show normally", kMaximized, {A::Minimize, A::ShowNormal}, 0},
      // Hiding is the shown flag's, which the host sets itself.
      {"hide", kMaximized, {A::Hide}, 2},
  };
  const Clock::time_point start{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestedWindowState requested;
    for (A action : c.requests) requested.Request(action, c.before, start);
    EXPECT_EQ(Code(requested, c.before, start + 1ms), c.answer);
    EXPECT_EQ(Code(requested, c.before, start + 1900ms), c.answer);
  }
}

TEST(RequestedWindowState, TheWindowManagersStateCountsOnceItAgreesOrLetsItsTimePass) {
  const Clock::time_point start{};
  // Carried out: from then on the reported state is the answer, so a later
  // change by the user shows at once.
  RequestedWindowState carried;
  carried.Request(WindowStateAction::Maximize, kNormal, start);
  EXPECT_EQ(Code(carried, kMaximized, start + 50ms), 2);
  EXPECT_EQ(Code(carried, kNormal, start + 60ms), 0);

  // Refused, or never answered: the reported state counts after the time.
  RequestedWindowState refused;
  refused.Request(WindowStateAction::Maximize, kNormal, start);
  EXPECT_EQ(Code(refused, kNormal, start + 100ms), 2);
  EXPECT_EQ(Code(refused, kNormal, start + RequestedWindowState::kAnswerTime), 0);

  // Half carried out: the part still waiting stands.
  RequestedWindowState half;
  half.Request(WindowStateAction::Maximize, kIconic, start);
  EXPECT_EQ(Code(half, ObservedWindowState{false, true, false}, start + 10ms), 2);
  EXPECT_EQ(Code(half, kMaximized, start + 20ms), 2);
  EXPECT_EQ(Code(half, kNormal, start + 30ms), 0);

  // Nothing asked: the reported state.
  RequestedWindowState none;
  EXPECT_EQ(Code(none, kIconic, start), 1);
}

}  // namespace
}  // namespace orvex
