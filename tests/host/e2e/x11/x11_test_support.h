#pragma once
// Shared pieces of the X11 tests: bare X windows owned by a
// connection of their own, and waiting for the window manager.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/framework/x11/x11_display.h"

namespace orvex::x11::test {

std::string BinPath(const std::string& program);

// A plain top-level window on a connection of its own, like another
// program's. It lists WM_DELETE_WINDOW, so a close request reaches it.
class BareWindow {
 public:
  BareWindow(int x, int y, unsigned width, unsigned height);
  ~BareWindow();
  Display* display() const { return display_.get(); }
  Window id() const { return window_; }
  // Waits for the window manager to map it.
  bool WaitMapped();
  // Handles events until a WM_DELETE_WINDOW request arrives or time runs out.
  bool WaitForDeleteRequest(std::chrono::milliseconds limit);
  void Destroy();

 private:
  DisplayPtr display_;
  Window window_ = 0;
};

// Polls `done` until it holds or `limit` passes; the window manager acts on
// requests asynchronously.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace orvex::x11::test
