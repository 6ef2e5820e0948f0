// EWMH calls on another client's window, with openbox as the window manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <X11/Xatom.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "host/framework/x11/ewmh.h"
#include "host/framework/x11/host_display.h"
#include "x11_test_support.h"

namespace orvex::x11::test {
namespace {

// Two connections are in play: d() is the caller under test, target_->display() the program that
// owns the window. The server keeps no order between connections, so a change made through the
// owner needs an XSync before d() can be expected to see it.
class EwmhTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = OpenDefaultDisplay();
    ASSERT_TRUE(display_) << "needs DISPLAY";
    target_ = std::make_unique<BareWindow>(100, 120, 300, 200);
    // The tests send requests that the window manager carries out, so the window has to be mapped
    // before they begin.
    ASSERT_TRUE(target_->WaitMapped());
  }
  Display* d() { return display_.get(); }
  Window w() { return target_->id(); }
  // A state that cannot be read turns into a default NetWmState here. Where the absence itself
  // matters, call GetNetWmState directly, as IsWindowAndPid does.
  NetWmState State() { return GetNetWmState(d(), w()).value_or(NetWmState{}); }

  DisplayPtr display_;  // the caller's own connection, as in the host
  std::unique_ptr<BareWindow> target_;
};

TEST_F(EwmhTest, IsWindowAndPid) {
  EXPECT_TRUE(IsWindow(d(), w()));
  EXPECT_TRUE(IsWindow(d(), DefaultRootWindow(d())));
  EXPECT_FALSE(IsWindow(d(), 0));
  EXPECT_FALSE(IsWindow(d(), 0x7FFFFFFF));

  EXPECT_FALSE(GetWindowPid(d(), w()).has_value()) << "not set yet";
  // Xlib reads format 32 property data as an array of long, which has 64 bits on 64-bit Linux.
  // Passing the address of a pid_t would make it read past the variable.
  unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(target_->display(), w(), XInternAtom(target_->display(), "_NET_WM_PID", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  XSync(target_->display(), False);
  EXPECT_EQ(GetWindowPid(d(), w()), static_cast<uint32_t>(getpid()));

  Window gone = w();
  // Destroy syncs, so the server has dropped the window before the queries below. Each must turn
  // the resulting X error into an empty or false answer; Xlib's default handler would end the
  // process.
  target_->Destroy();
  EXPECT_FALSE(IsWindow(d(), gone));
  EXPECT_FALSE(GetWindowPid(d(), gone).has_value());
  EXPECT_FALSE(GetNetWmState(d(), gone).has_value());
  EXPECT_FALSE(GetWindowFrameRect(d(), gone).has_value());
  EXPECT_FALSE(SetMaximized(d(), gone, true));
  EXPECT_FALSE(ActivateWindow(d(), gone));
  EXPECT_FALSE(CloseWindow(d(), gone));
  EXPECT_FALSE(MoveResizeWindow(d(), gone, {0, 0, 10, 10}));
}

TEST_F(EwmhTest, FindsManagedWindowsByClassAndTitle) {
  // The input helper's window is found this way: class and title.
  XClassHint hint{const_cast<char*>("inputhelper"), const_cast<char*>("TfrmInputHelper")};
  XSetClassHint(target_->display(), w(), &hint);
  XStoreName(target_->display(), w(), "InputHelper");
  XSync(target_->display(), False);
  EXPECT_TRUE(WaitUntil([&] {
    auto list = ListClientWindows(d());
    return std::find(list.begin(), list.end(), w()) != list.end();
  }));
  struct Case {
    const char* cls;
    const char* title;
    bool found;
  };
  // An empty string matches anything. Otherwise the whole text must match, case included: "Input"
  // does not find "InputHelper".
  const Case cases[] = {
      {"TfrmInputHelper", "InputHelper", true},
      {"TfrmInputHelper", "", true},
      {"", "InputHelper", true},
      {"tfrminputhelper", "InputHelper", false},
      {"TfrmInputHelper", "Input", false},
      {"Other", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls << " / " << c.title);
    EXPECT_EQ(FindTopLevelWindow(d(), c.cls, c.title), c.found ? w() : 0ul);
  }
}

TEST_F(EwmhTest, MoveResizePlacesTheOuterFrame) {
  // The last size, 151x97, is used again in the area check after the loop; change both together.
  const WindowRect targets[] = {{200, 150, 400, 300}, {0, 0, 640, 480}, {333, 222, 151, 97}};
  for (const WindowRect& target : targets) {
    SCOPED_TRACE(testing::Message() << target.left << ',' << target.top << ' ' << target.width
                                    << 'x' << target.height);
    ASSERT_TRUE(MoveResizeWindow(d(), w(), target));
    // The window manager moves the window some time after the request, so the frame is polled. An
    // empty answer never equals the target.
    EXPECT_TRUE(WaitUntil([&] { return GetWindowFrameRect(d(), w()) == target; }))
        << "now at " << GetWindowFrameRect(d(), w())->left << ','
        << GetWindowFrameRect(d(), w())->top << ' ' << GetWindowFrameRect(d(), w())->width << 'x'
        << GetWindowFrameRect(d(), w())->height;
  }
  // openbox decorates the window, so the client area is smaller than the frame.
  XWindowAttributes client;
  XGetWindowAttributes(d(), w(), &client);
  // The window still has the last target's frame of 151x97, so the client area must be below 14647
  // pixels.
  EXPECT_LT(client.width * client.height, 151 * 97);
}

TEST_F(EwmhTest, StatesAreSetAndCleared) {
  ASSERT_TRUE(SetMaximized(d(), w(), true));
  // A true result from the call does not show that the state has changed yet, so each change is
  // polled for.
  ASSERT_TRUE(WaitUntil([&] { return State().maximized; }));
  auto work = GetWorkArea(d());
  // Two empty optionals compare equal, so without this check the comparison below could pass with
  // no work area and no frame.
  ASSERT_TRUE(work.has_value());
  EXPECT_TRUE(WaitUntil([&] { return GetWindowFrameRect(d(), w()) == work; }));
  ASSERT_TRUE(SetMaximized(d(), w(), false));
  EXPECT_TRUE(WaitUntil([&] { return !State().maximized; }));

  ASSERT_TRUE(SetKeepAbove(d(), w(), true));
  EXPECT_TRUE(WaitUntil([&] { return State().above; }));
  ASSERT_TRUE(SetKeepAbove(d(), w(), false));
  ASSERT_TRUE(SetKeepBelow(d(), w(), true));
  // Clearing "above" was not waited for, so this one poll covers both changes.
  EXPECT_TRUE(WaitUntil([&] { return State().below && !State().above; }));
  ASSERT_TRUE(SetKeepBelow(d(), w(), false));
  EXPECT_TRUE(WaitUntil([&] { return !State().below; }));

  ASSERT_TRUE(Minimize(d(), w()));
  EXPECT_TRUE(WaitUntil([&] { return State().hidden; }));
  ASSERT_TRUE(ActivateWindow(d(), w()));
  EXPECT_TRUE(WaitUntil([&] { return !State().hidden; }));
}

TEST_F(EwmhTest, ShowStateFollowsMinimiseHideAndShow) {
  // As with State(), an unreadable answer becomes a default value; the gone-window checks at the
  // end therefore call GetWindowShowState directly.
  auto show = [&] { return GetWindowShowState(d(), w()).value_or(WindowShowState{}); };
  EXPECT_TRUE(WaitUntil([&] { return show().viewable && !show().iconic; }));
  // Minimised windows are unmapped on X11; they still read as minimised.
  ASSERT_TRUE(Minimize(d(), w()));
  EXPECT_TRUE(WaitUntil([&] { return show().iconic && !show().viewable; }));
  ASSERT_TRUE(ActivateWindow(d(), w(), CurrentTime));
  EXPECT_TRUE(WaitUntil([&] { return show().viewable && !show().iconic; }));
  ASSERT_TRUE(SetMaximized(d(), w(), true));
  EXPECT_TRUE(WaitUntil([&] { return show().maximized; }));
  ASSERT_TRUE(SetMaximized(d(), w(), false));

  // Hidden: withdrawn, neither shown nor minimised, and no longer managed,
  // yet still found by class and title (as a hidden input helper must be).
  XClassHint hint{const_cast<char*>("inputhelper"), const_cast<char*>("TfrmInputHelper")};
  XSetClassHint(target_->display(), w(), &hint);
  XStoreName(target_->display(), w(), "InputHelper");
  XSync(target_->display(), False);
  ASSERT_TRUE(WithdrawWindow(d(), w()));
  // The unmapping and the update of the client list need not become visible together, so all three
  // conditions must hold in the same poll.
  EXPECT_TRUE(WaitUntil([&] {
    auto list = ListClientWindows(d());
    return !show().viewable && !show().iconic &&
           std::find(list.begin(), list.end(), w()) == list.end();
  }));
  // The window has just been seen to be missing from the client list, so the search has to look
  // beyond that list.
  EXPECT_EQ(FindTopLevelWindow(d(), "TfrmInputHelper", "InputHelper"), w());
  ASSERT_TRUE(ShowWindow(d(), w()));
  EXPECT_TRUE(WaitUntil([&] { return show().viewable; }));

  Window gone = w();
  target_->Destroy();
  EXPECT_FALSE(GetWindowShowState(d(), gone).has_value());
  EXPECT_FALSE(WithdrawWindow(d(), gone));
  EXPECT_FALSE(ShowWindow(d(), gone));
  EXPECT_FALSE(BeginMoveDrag(d(), gone, 10, 10, 1));
}

TEST_F(EwmhTest, CloseAsksTheWindowToClose) {
  ASSERT_TRUE(CloseWindow(d(), w()));
  // The request is a client message delivered to the owner's connection, so target_ must read it,
  // not d().
  EXPECT_TRUE(target_->WaitForDeleteRequest(std::chrono::seconds(10)));
  // BareWindow merely notes the request and does not destroy itself, so the window must still
  // exist.
  EXPECT_TRUE(IsWindow(d(), w())) << "closing is the window's own decision";
}

// In the host the calls use GDK's connection, whose error handler ends the
// program on an untrapped error: the calls' own trap must take precedence.
TEST(EwmhOnHostDisplay, GoneWindowsAnswerFalseUnderGdk) {
  // This must come before GTK is initialised, since GDK chooses its backend when it opens the
  // display. On another backend the X11 calls below would not apply.
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs DISPLAY";
  Display* host = HostDisplay();
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(IsWindow(host, 0x7FFFFFFF));
  EXPECT_FALSE(SetKeepBelow(host, 0x7FFFFFFF, true));
  EXPECT_FALSE(GetWindowFrameRect(host, 0x7FFFFFFF).has_value());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Realizing creates the X window without showing it; before that gtk_widget_get_window returns
  // null and there is no id to read.
  gtk_widget_realize(window);
  Window own = gdk_x11_window_get_xid(gtk_widget_get_window(window));
  EXPECT_TRUE(IsWindow(host, own));
  gtk_widget_destroy(window);
  XSync(host, False);
  EXPECT_FALSE(IsWindow(host, own));
  // GDK's own error handling still works afterwards.
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  // Mapping an id that does not exist raises BadWindow. The pop waits for the error and returns
  // its code, so a nonzero result shows that GDK's handler received it.
  XMapWindow(host, 0x7FFFFFFF);
  EXPECT_NE(gdk_x11_display_error_trap_pop(gdk_display_get_default()), 0);
}

TEST(EwmhWorkArea, LiesWithinTheScreen) {
  DisplayPtr display = OpenDefaultDisplay();
  ASSERT_TRUE(display);
  auto work = GetWorkArea(display.get());
  ASSERT_TRUE(work.has_value());
  Screen* screen = DefaultScreenOfDisplay(display.get());
  EXPECT_GE(work->left, 0);
  EXPECT_GE(work->top, 0);
  EXPECT_GT(work->width, 0);
  EXPECT_GT(work->height, 0);
  // Equality is allowed: with no panels reserving space, the work area can be the whole screen.
  EXPECT_LE(work->left + work->width, WidthOfScreen(screen));
  EXPECT_LE(work->top + work->height, HeightOfScreen(screen));
}

}  // namespace
}  // namespace orvex::x11::test
