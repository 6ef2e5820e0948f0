#include "host/framework/x11/x11_error_trap.h"

#include <atomic>
#include <mutex>

namespace orvex::x11 {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

std::recursive_mutex g_trapMutex;
// Written under g_trapMutex, read by the handler on whatever thread Xlib uses.
std::atomic<Display*> g_trappedDisplay{nullptr};
std::atomic<int> g_firstError{0};
ErrorHandler g_previousHandler = nullptr;
int g_depth = 0;

int RecordingHandler(Display* display, XErrorEvent* event) {
  if (display == g_trappedDisplay.load()) {
    int expected = 0;
    g_firstError.compare_exchange_strong(expected, event->error_code);
    return 0;
  }
  return g_previousHandler ? g_previousHandler(display, event) : 0;
}

}  // namespace

ScopedErrorTrap::ScopedErrorTrap(Display* display) : display_(display) {
  g_trapMutex.lock();
  // Errors of requests sent before the trap belong to whoever sent them.
  XSync(display_, False);
  if (g_depth++ == 0) {
    g_previousHandler = XSetErrorHandler(RecordingHandler);
  }
  outerDisplay_ = g_trappedDisplay.exchange(display_);
  outerError_ = g_firstError.exchange(0);
}

ScopedErrorTrap::~ScopedErrorTrap() {
  XSync(display_, False);
  g_trappedDisplay = outerDisplay_;
  // An error inside a nested trap also happened during the outer one.
  if (outerError_ != 0) {
    g_firstError = outerError_;
  }
  if (--g_depth == 0) {
    XSetErrorHandler(g_previousHandler);
    g_previousHandler = nullptr;
  }
  g_trapMutex.unlock();
}

int ScopedErrorTrap::Sync() {
  XSync(display_, False);
  return g_firstError.load();
}

int ScopedErrorTrap::FirstError() const { return g_firstError.load(); }

}  // namespace orvex::x11
