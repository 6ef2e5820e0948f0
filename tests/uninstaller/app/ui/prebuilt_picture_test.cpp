// The window backgrounds kept in cairo's own pixel layout: each must show
// exactly the artwork its PNG twin holds, and a name with nothing behind it
// must leave the widget as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "uninstaller/app/ui/resources.h"
#include "wizard_resources_test.h"

namespace orvex::uninstaller {
namespace {

using PrebuiltPictureTest = WizardResourcesTest;

// The largest difference of one channel between the premultiplied picture
// and the straight-alpha PNG; -1 when the sizes differ.
int LargestDifference(cairo_surface_t* picture, GdkPixbuf* png) {
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  const int channels = gdk_pixbuf_get_n_channels(png);
  if (width != gdk_pixbuf_get_width(png) || height != gdk_pixbuf_get_height(png) || channels < 3)
    return -1;
  int largest = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture));
    const guchar* straight = gdk_pixbuf_get_pixels(png) + y * gdk_pixbuf_get_rowstride(png);
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = row[x];
      const guchar* p = straight + channels * x;
      const int a = channels == 4 ? p[3] : 255;
      const int expected[4] = {a, p[0] * a / 255, p[1] * a / 255, p[2] * a / 255};
      const int got[4] = {static_cast<int>(argb >> 24), static_cast<int>(argb >> 16 & 0xff),
                          static_cast<int>(argb >> 8 & 0xff), static_cast<int>(argb & 0xff)};
      for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(expected[c] - got[c]));
    }
  }
  return largest;
}

TEST_F(PrebuiltPictureTest, EachPrebuiltPictureShowsItsArtwork) {
  for (const std::string name :
       {"bk_uninstall", "bk_uninstall2", "bk_uninstall3", "btn_close", "btn_uninstall_start"}) {
    SCOPED_TRACE(name);
    const std::string prefix = "/org/orvex/uninstaller/png/" + name;
    cairo_surface_t* picture = PrebuiltPicture((prefix + ".argb32").c_str());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(picture), CAIRO_FORMAT_ARGB32);
    GObjectPtr<GdkPixbuf> png(gdk_pixbuf_new_from_resource((prefix + ".png").c_str(), nullptr));
    ASSERT_TRUE(png);
    // Premultiplying rounds; one step either way is the same colour.
    EXPECT_LE(LargestDifference(picture, png.get()), 1);
    EXPECT_NE(LargestDifference(picture, png.get()), -1);
    // Asked again, the same picture: it is wrapped once, never copied.
    EXPECT_EQ(PrebuiltPicture((prefix + ".argb32").c_str()), picture);
  }
}

// A widget painted with a picture shows it stretched over its allocation; a
// widget given a missing one draws as it did.
TEST_F(PrebuiltPictureTest, AWidgetShowsItsPictureAndAMissingOneChangesNothing) {
  struct Case {
    const char* path;
    bool painted;
  };
  for (const Case& c : {Case{"/org/orvex/uninstaller/png/bk_uninstall.argb32", true},
                        Case{"/org/orvex/uninstaller/png/none.argb32", false},
                        Case{"/org/orvex/uninstaller/layout/xml_mainwnd.ui", false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PrebuiltPicture(c.path) != nullptr, c.painted);
    // An offscreen window maps the box, as the wizard's window does.
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(box, 319, 219);
    PaintPrebuiltPicture(box, c.path);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 319, 219);
    cairo_t* cr = cairo_create(target);
    gtk_widget_draw(box, cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    // The picture is opaque to its last corner, however it is scaled; a box
    // that drew nothing leaves the corner clear.
    const auto* last = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(target) + 218 * cairo_image_surface_get_stride(target));
    EXPECT_EQ(last[318] >> 24, c.painted ? 0xffu : 0u);
    cairo_surface_destroy(target);
    gtk_widget_destroy(window);
  }
}

uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                           y * cairo_image_surface_get_stride(surface))[x];
}

// A skinned button painted from a strip shows the frame of its state, scaled
// to its size, with nothing of the theme over it; a state the strip has no
// frame for shows the first.
TEST_F(PrebuiltPictureTest, AStripButtonShowsTheFrameOfItsState) {
  constexpr const char* kStrip = "/org/orvex/uninstaller/png/btn_close.argb32";
  cairo_surface_t* strip = PrebuiltPicture(kStrip);
  ASSERT_NE(strip, nullptr);
  constexpr int kFrame = 24;  // three frames of 24 × 24
  ASSERT_EQ(cairo_image_surface_get_width(strip), 3 * kFrame);
  // A point on the hover disc, off the cross: each frame differs there.
  constexpr int kX = 12, kY = 3;
  const uint32_t frames[3] = {PixelAt(strip, kX, kY), PixelAt(strip, kFrame + kX, kY),
                              PixelAt(strip, 2 * kFrame + kX, kY)};
  ASSERT_NE(frames[0], frames[1]);
  ASSERT_NE(frames[1], frames[2]);

  struct Case {
    GtkStateFlags state;
    int frame;
  };
  for (const Case& c : {Case{GTK_STATE_FLAG_NORMAL, 0}, Case{GTK_STATE_FLAG_PRELIGHT, 1},
                        Case{GTK_STATE_FLAG_ACTIVE, 2},
                        Case{GtkStateFlags(GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_ACTIVE), 2},
                        Case{GTK_STATE_FLAG_INSENSITIVE, 0}}) {
    SCOPED_TRACE(c.state);
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* button = gtk_button_new();
    GtkStyleContext* style = gtk_widget_get_style_context(button);
    gtk_style_context_add_class(style, "skin");
    gtk_style_context_add_class(style, "prebuilt");
    // Twice the strip's size: the frame is stretched, not tiled or cut.
    gtk_widget_set_size_request(button, 2 * kFrame, 2 * kFrame);
    PaintPrebuiltStrip(button, kStrip, 3);
    gtk_container_add(GTK_CONTAINER(window), button);
    gtk_widget_show_all(window);
    gtk_widget_set_state_flags(button, c.state, TRUE);
    while (gtk_events_pending()) gtk_main_iteration();
    cairo_surface_t* target =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * kFrame, 2 * kFrame);
    cairo_t* cr = cairo_create(target);
    gtk_widget_draw(button, cr);
    cairo_destroy(cr);
    // Scaling blends neighbours a little; the frames differ far more.
    const uint32_t got = PixelAt(target, 2 * kX, 2 * kY);
    const uint32_t want = frames[c.frame];
    for (int shift : {24, 16, 8, 0})
      EXPECT_NEAR(int(got >> shift & 0xff), int(want >> shift & 0xff), 8) << "channel " << shift;
    cairo_surface_destroy(target);
    gtk_widget_destroy(window);
  }
}

}  // namespace
}  // namespace orvex::uninstaller
