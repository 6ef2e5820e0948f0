#pragma once
// What the host last asked the window manager to do with one of its own
// windows: minimise, maximise, restore. The window manager answers later (a
// round trip at least, and it may be busy), and a page that asks for the
// state right after its request must see what it asked for. A request
// stands until what the window manager reports matches it, or until the
// window manager has had its time to answer and did not (it may refuse),
// when the reported state counts again.
#include <chrono>
#include <optional>

#include "host/core/window/window_rules.h"

namespace orvex {

class RequestedWindowState {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a request outweighs what the window manager reports.
  static constexpr std::chrono::milliseconds kAnswerTime{2000};

  // Records the request; `observed` is what the X server says now.
  void Request(WindowStateAction action, const ObservedWindowState& observed,
               Clock::time_point now);
  // The state a page is told: `observed` with the standing requests laid
  // over it (the shown flag is left as observed: the host keeps its own). Requests the window
  // manager has carried out, or has let pass unanswered, are dropped.
  ObservedWindowState Answer(const ObservedWindowState& observed, Clock::time_point now);

 private:
  std::optional<bool> iconic_;
  std::optional<bool> maximized_;
  Clock::time_point until_{};
};

}  // namespace orvex
