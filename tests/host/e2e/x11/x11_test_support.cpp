/*
 * Gives the X11 tests windows that behave like another program's, and a polling loop for effects
 * that arrive later. A BareWindow opens its own connection and creates and maps its window there;
 * the test then calls WaitMapped before relying on the window manager. Both of its waits run on
 * WaitUntil, which retries a condition every 20 ms. Destroy clears the stored id, so a test that
 * needs the old one must copy it first.
 */
#include "x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <thread>

namespace orvex::x11::test {

std::string BinPath(const std::string& program) {
  return std::string(ORVEX_BIN_DIR) + "/" + program;
}

BareWindow::BareWindow(int x, int y, unsigned width, unsigned height)
    : display_(OpenDefaultDisplay()) {
  if (!display_) {
    throw std::runtime_error("no X display");
  }
  Display* d = display_.get();
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0,
                                WhitePixel(d, DefaultScreen(d)));
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, window_, &deleteWindow, 1);
  // Ask the window manager to keep our position rather than place the window.
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = static_cast<int>(width);
  hints.height = static_cast<int>(height);
  XSetWMNormalHints(d, window_, &hints);
  XStoreName(d, window_, "orvex-x11-test");
  XSelectInput(d, window_, StructureNotifyMask);
  // Mapping comes last because the window manager reads the protocols, hints and title when it
  // takes the window on.
  XMapWindow(d, window_);
  XSync(d, False);
}

BareWindow::~BareWindow() { Destroy(); }

void BareWindow::Destroy() {
  // The destructor calls this again after an explicit Destroy. Destroying the same id twice would
  // raise BadWindow, so 0 marks it as done.
  if (window_) {
    XDestroyWindow(display_.get(), window_);
    // Once this returns the server has handled the request, and other connections see the window
    // as gone.
    XSync(display_.get(), False);
    window_ = 0;
  }
}

bool BareWindow::WaitMapped() {
  auto viewable = [&] {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_.get(), window_, &attributes) &&
           attributes.map_state == IsViewable;
  };
  // Consecutive test processes get the same window ids; a window manager that
  // has not yet forgotten the previous process's window can drop the map
  // request for the new one. Asking again gets it managed.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Five rounds of two seconds give about ten seconds in all.
    if (WaitUntil(viewable, std::chrono::seconds(2))) {
      return true;
    }
    XMapWindow(display_.get(), window_);
    XSync(display_.get(), False);
  }
  return false;
}

bool BareWindow::WaitForDeleteRequest(std::chrono::milliseconds limit) {
  Display* d = display_.get();
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  bool seen = false;
  WaitUntil(
      [&] {
        // XNextEvent blocks on an empty queue, so it is called only while events are pending.
        // Other events are read and dropped.
        while (XPending(d) > 0) {
          XEvent event;
          XNextEvent(d, &event);
          if (event.type == ClientMessage && event.xclient.message_type == protocols &&
              static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            seen = true;
          }
        }
        return seen;
      },
      limit);
  return seen;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // The steady clock keeps the limit right even when a test sets the system clock. The condition
  // is tried before the deadline, so it runs at least once.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace orvex::x11::test
