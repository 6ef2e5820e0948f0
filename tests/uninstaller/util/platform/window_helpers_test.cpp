/*
 * Checks the window helpers against a live X server: raising a window, finding its owner, hiding
 * it, and searching for desktop-type windows. The fixture opens its own display connection; the
 * tests make windows on it, call a helper, and read the server's state back over that connection.
 * The helpers take no display argument, so requests have to be pushed out with XSync before a
 * helper runs. Whatever depends on the window manager arrives some time after the request and is
 * polled with WaitFor.
 */
#include "uninstaller/util/paths/window_helpers.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/uninstaller/util/platform/display_guard.h"

using namespace orvex::util;

namespace {

// unique_ptr skips its deleter for a null pointer, so a fixture whose display never opened does
// not reach XCloseDisplay.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// Waits for the X server and window manager to carry out a request; the bound
// only keeps a broken setup from hanging the test.
bool WaitFor(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, so that a condition that came true during the final sleep
  // still counts.
  return condition();
}

class WindowHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    display_.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(display_);
  }

  Display* d() { return display_.get(); }

  // Parent 0 stands for the root window. The window starts unmapped; the caller or the helper
  // under test has to show it.
  Window MakeWindow(Window parent = 0) {
    Window w = XCreateSimpleWindow(d(), parent ? parent : DefaultRootWindow(d()), 10, 10, 200, 100,
                                   0, 0, 0);
    // Without the round trip the creation could still sit in Xlib's output buffer while a helper
    // already asks for the window.
    XSync(d(), False);
    return w;
  }

  // IsViewable needs the window and all its ancestors mapped, so a mapped window inside an
  // unmapped frame counts as not shown.
  bool Viewable(Window w) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(d(), w, &attributes) && attributes.map_state == IsViewable;
  }

  // WM_STATE as the window manager last set it: 1 normal, 3 iconic, -1 none.
  long WmState(Window w) {
    const Atom state = XInternAtom(d(), "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property still gives Success but leaves the data null, so both have to be checked.
    if (XGetWindowProperty(d(), w, state, 0, 2, False, state, &type, &format, &count, &after,
                           &data) != Success ||
        !data) {
      return -1;
    }
    // Xlib hands 32-bit items over as an array of C long, even where long has 64 bits. A property
    // of another type gives no items, hence the count check.
    const long value = count > 0 ? reinterpret_cast<long*>(data)[0] : -1;
    XFree(data);
    return value;
  }

  // A window manager that follows the EWMH rules sets this property on the root window. One item
  // is proof enough; the window it names is not looked at.
  bool WindowManagerRuns() {
    const Atom check = XInternAtom(d(), "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d(), DefaultRootWindow(d()), check, 0, 1, False, XA_WINDOW, &type, &format,
                       &count, &after, &data);
    if (data) XFree(data);
    return count > 0;
  }

  std::unique_ptr<Display, DisplayCloser> display_;
};

// X resource ids keep their top three bits clear. This value has two of them set, so it cannot
// belong to a window.
constexpr NativeWindow kNoSuchWindow = 0x7FFFFFF0;

// Xlib's default error handler ends the process, so a bad id has to come back as an answer and not
// as an unhandled X error.
TEST_F(WindowHelpers, InvalidWindowsGiveTheFailureAnswers) {
  EXPECT_EQ(BringWindowToFront(kNoSuchWindow, true), 0);
  EXPECT_EQ(BringWindowToFront(0, false), 0);
  EXPECT_EQ(GetOwnerWindow(kNoSuchWindow), 0u);
  EXPECT_FALSE(HideWindow(kNoSuchWindow));
}

TEST_F(WindowHelpers, OwnerIsTheTransientForWindowElseTheParent) {
  const Window owner = MakeWindow();
  const Window dialog = MakeWindow();
  // The dialog's parent is not the owner, so only this hint can lead there. The child below has no
  // hint and is answered by its parent.
  XSetTransientForHint(d(), dialog, owner);
  const Window child = MakeWindow(owner);
  XMapWindow(d(), owner);
  XSync(d(), False);
  if (WindowManagerRuns()) {
    // A window manager may put the mapped window into a frame. Waiting for the normal state lets
    // the root window check below cover that case.
    ASSERT_TRUE(WaitFor([&] { return WmState(owner) == NormalState; }));
  }
  EXPECT_EQ(GetOwnerWindow(dialog), owner);
  EXPECT_EQ(GetOwnerWindow(child), owner);
  // A top-level window's owner is the root window, framed by a window manager or not.
  EXPECT_EQ(GetOwnerWindow(owner), DefaultRootWindow(d()));
  XDestroyWindow(d(), dialog);
  // This destroys the child window as well, so the child needs no call of its own.
  XDestroyWindow(d(), owner);
  XSync(d(), False);
}

TEST_F(WindowHelpers, BringWindowToFrontShowsAndRestoresTheWindow) {
  const Window window = MakeWindow();
  EXPECT_EQ(BringWindowToFront(window, true), 1);
  EXPECT_TRUE(WaitFor([&] { return Viewable(window); }));
  XIconifyWindow(d(), window, DefaultScreen(d()));
  XSync(d(), False);
  // Without a window manager nothing iconifies the window.
  if (WindowManagerRuns()) {
    // The window must be iconic before the next call, or it could pass as viewable without having
    // been restored.
    ASSERT_TRUE(WaitFor([&] { return WmState(window) == IconicState; }));
  }
  EXPECT_EQ(BringWindowToFront(window, false), 1);
  EXPECT_TRUE(WaitFor([&] { return Viewable(window); }));
  XDestroyWindow(d(), window);
  XSync(d(), False);
}

TEST_F(WindowHelpers, DesktopTypeWindowsOfTheGivenProcessesAreFoundAndHidden) {
  const Window desktop = MakeWindow();
  const Window normal = MakeWindow();
  const Atom type = XInternAtom(d(), "_NET_WM_WINDOW_TYPE", False);
  const Atom desktop_type = XInternAtom(d(), "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  const Atom pid_atom = XInternAtom(d(), "_NET_WM_PID", False);
  const long pid = getpid();
  for (Window w : {desktop, normal}) {
    // Format 32 makes Xlib read C longs, which is why the id is kept in a long and not in a pid_t.
    XChangeProperty(d(), w, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  XChangeProperty(d(), desktop, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop_type), 1);
  XMapWindow(d(), desktop);
  XMapWindow(d(), normal);
  XSync(d(), False);
  // Both must be seen first, or the later check that the desktop window is gone could pass for one
  // that never appeared.
  ASSERT_TRUE(WaitFor([&] { return Viewable(desktop) && Viewable(normal); }));

  // Both windows carry the process id, so the type alone tells them apart here. The next two lines
  // show that the id must match too and that an empty list finds nothing.
  EXPECT_EQ(FindDesktopTypeWindows({static_cast<int>(pid)}), std::vector<NativeWindow>{desktop});
  EXPECT_TRUE(FindDesktopTypeWindows({static_cast<int>(pid) + 1}).empty());
  EXPECT_TRUE(FindDesktopTypeWindows({}).empty());

  EXPECT_TRUE(HideWindow(desktop));
  EXPECT_TRUE(WaitFor([&] { return !Viewable(desktop); }));
  EXPECT_TRUE(Viewable(normal));
  XDestroyWindow(d(), desktop);
  XDestroyWindow(d(), normal);
  XSync(d(), False);
}

}  // namespace
