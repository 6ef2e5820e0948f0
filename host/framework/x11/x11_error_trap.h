#pragma once
// Scoped capture of X protocol errors on one connection.
//
// Xlib reports errors through one process-wide handler whose default ends the
// program, so a request against a window that has just gone away would kill
// us. While a trap lives, errors on its connection are recorded instead; errors
// on any other connection still reach the handler that was installed before
// (GDK's, in the host). Only one trap is active at a time in the process;
// another thread that opens one waits until the first is gone.
#include <X11/Xlib.h>

namespace orvex::x11 {

class ScopedErrorTrap {
 public:
  explicit ScopedErrorTrap(Display* display);
  ~ScopedErrorTrap();
  ScopedErrorTrap(const ScopedErrorTrap&) = delete;
  ScopedErrorTrap& operator=(const ScopedErrorTrap&) = delete;

  // Waits until the server has answered every request sent so far and returns
  // the code of the first error seen since the trap started (0 = none).
  int Sync();
  // The first error code seen so far, without a round trip.
  int FirstError() const;

 private:
  Display* display_;
  // The trap this one is nested in (same thread), restored when this one ends.
  Display* outerDisplay_ = nullptr;
  int outerError_ = 0;
};

}  // namespace orvex::x11
