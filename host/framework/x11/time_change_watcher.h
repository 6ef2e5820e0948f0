#pragma once
// Calls a function on the GLib main loop whenever the system clock is set
// (by the user, an administrator tool or a time daemon's step; slewing does
// not count). A CLOCK_REALTIME timerfd armed far in the future with
// TFD_TIMER_CANCEL_ON_SET is cancelled by the kernel on every clock set.
#include <glib.h>

#include <functional>

namespace orvex::x11 {

class TimeChangeWatcher {
 public:
  // Attaches to the thread-default main context of the calling thread.
  // Exceptions thrown by `onChange` are caught and dropped.
  explicit TimeChangeWatcher(std::function<void()> onChange);
  ~TimeChangeWatcher();
  TimeChangeWatcher(const TimeChangeWatcher&) = delete;
  TimeChangeWatcher& operator=(const TimeChangeWatcher&) = delete;

  // False when the kernel refused the timer; no notices come then.
  bool Active() const { return armed_; }

 private:
  bool Arm();
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);

  std::function<void()> onChange_;
  int fd_ = -1;
  bool armed_ = false;
  GSource* source_ = nullptr;  // our reference; destroyed with the watcher
};

}  // namespace orvex::x11
