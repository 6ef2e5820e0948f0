// The message box's frame picture as compiled into the program: the box
// shows no title, so the frame carries no caption of its own.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "uninstaller/app/ui/resources.h"

extern "C" GResource* orvex_uninstaller_get_resource();

namespace orvex::uninstaller {
namespace {

TEST(MessageBoxFrameTest, TheFrameCarriesNoCaptionBesideTheMark) {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  if (!ready) GTEST_SKIP() << "needs an X display (DISPLAY)";
  g_resources_register(orvex_uninstaller_get_resource());
  GError* error = nullptr;
  GdkPixbuf* frame =
      gdk_pixbuf_new_from_resource("/org/orvex/uninstaller/png/mb_wnd_border.png", &error);
  ASSERT_TRUE(frame) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(frame), 314);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(frame), 4);
  const int stride = gdk_pixbuf_get_rowstride(frame);
  const guchar* pixels = gdk_pixbuf_get_pixels(frame);
  // The strip right of the product mark, where a caption would stand: the
  // card's plain white.
  int marked = 0;
  for (int y = 12; y < 40; ++y) {
    for (int x = 40; x < 300; ++x) {
      const guchar* p = pixels + y * stride + x * 4;
      if (p[0] < 240 || p[1] < 240 || p[2] < 240) ++marked;
    }
  }
  EXPECT_EQ(marked, 0);
  g_object_unref(frame);
}

}  // namespace
}  // namespace orvex::uninstaller
