#include "host/framework/x11/time_change_watcher.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace orvex::x11 {
namespace {

// Far enough that the timer never expires on its own, near enough to stay
// inside the kernel's time range.
constexpr time_t kHundredYears = time_t{100} * 365 * 24 * 3600;

}  // namespace

TimeChangeWatcher::TimeChangeWatcher(std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
  fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0 || !Arm()) {
    return;
  }
  armed_ = true;
  source_ = g_unix_fd_source_new(fd_, G_IO_IN);
  g_source_set_callback(source_, G_SOURCE_FUNC(&TimeChangeWatcher::OnReadable), this, nullptr);
  g_source_attach(source_, g_main_context_get_thread_default());
}

TimeChangeWatcher::~TimeChangeWatcher() {
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  if (fd_ >= 0) {
    close(fd_);
  }
}

// Re-arming also clears the cancelled state, so the next set is seen again.
bool TimeChangeWatcher::Arm() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  itimerspec expiry{};
  expiry.it_value.tv_sec = now.tv_sec + kHundredYears;
  return timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) == 0;
}

gboolean TimeChangeWatcher::OnReadable(gint fd, GIOCondition, gpointer self) {
  auto* watcher = static_cast<TimeChangeWatcher*>(self);
  uint64_t expirations = 0;
  ssize_t n = read(fd, &expirations, sizeof expirations);
  bool clockWasSet = n < 0 && errno == ECANCELED;
  if (n < 0 && errno == EAGAIN) {
    return G_SOURCE_CONTINUE;
  }
  // Expired (the clock jumped past the far date) or cancelled: arm again either way.
  if (!watcher->Arm()) {
    watcher->armed_ = false;
    return G_SOURCE_REMOVE;
  }
  if (clockWasSet && watcher->onChange_) {
    // A copy: the handler may destroy the watcher.
    std::function<void()> onChange = watcher->onChange_;
    try {
      onChange();
    } catch (...) {
      // A notice handler's failure must not reach the main loop.
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace orvex::x11
