#include "host/core/window/requested_window_state.h"

namespace orvex {

void RequestedWindowState::Request(WindowStateAction action, const ObservedWindowState& observed,
                                   Clock::time_point now) {
  // A request follows the ones still standing, as the window manager will.
  const ObservedWindowState current = Answer(observed, now);
  switch (action) {
    case WindowStateAction::Minimize:
      iconic_ = true;
      break;
    case WindowStateAction::Maximize:
      iconic_ = false;
      maximized_ = true;
      break;
    case WindowStateAction::ShowNormal:
      iconic_ = false;
      maximized_ = false;
      break;
    case WindowStateAction::Restore:
      // A minimised window comes back as it was; a shown one leaves its
      // maximised size.
      if (current.iconic)
        iconic_ = false;
      else
        maximized_ = false;
      break;
    case WindowStateAction::Hide:
      return;  // the shown flag is the host's own at once
  }
  until_ = now + kAnswerTime;
}

ObservedWindowState RequestedWindowState::Answer(const ObservedWindowState& observed,
                                                 Clock::time_point now) {
  if (now >= until_) {
    iconic_.reset();
    maximized_.reset();
  }
  if (iconic_ && *iconic_ == observed.iconic) iconic_.reset();
  if (maximized_ && *maximized_ == observed.maximized) maximized_.reset();
  ObservedWindowState answer = observed;
  if (iconic_) answer.iconic = *iconic_;
  if (maximized_) answer.maximized = *maximized_;
  return answer;
}

}  // namespace orvex
