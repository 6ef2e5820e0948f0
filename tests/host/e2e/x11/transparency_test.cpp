// Transparency needs an RGBA visual and a compositing manager. The test plays
// the compositing manager's part by owning _NET_WM_CM_S0, which is all a
// client (GDK included) can see of one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "host/framework/x11/transparency.h"
#include "x11_test_support.h"

namespace orvex::x11::test {
namespace {

bool PumpUntil(const std::function<bool()>& done) {
  return WaitUntil([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return done();
  });
}

TEST(ScreenSupportsTransparency, FollowsTheCompositingManager) {
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs DISPLAY";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ASSERT_NE(gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)), nullptr)
      << "the test server offers no 32-bit visual";

  // openbox does not composite.
  EXPECT_FALSE(ScreenSupportsTransparency(window));
  {
    BareWindow manager(0, 0, 1, 1);
    Display* d = manager.display();
    XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False), manager.id(), CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(PumpUntil([&] { return ScreenSupportsTransparency(window); }));
  }
  // Its connection is gone, and the selection with it.
  EXPECT_TRUE(PumpUntil([&] { return !ScreenSupportsTransparency(window); }));
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace orvex::x11::test
