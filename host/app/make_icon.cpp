// Draws the program icon: a rounded square with an "O" ring, 256 pixels.
// Drawn at build time so the repository holds no binary artwork.
#include <cairo.h>

#include <cmath>
#include <cstdio>

// Exits with 2 for a wrong argument count, 1 for a failed write and 0 once the file is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  constexpr int kSize = 256;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);

  // The square spans 8 to 8 + 240 = 248 on both axes, so its corner arcs are centred at 56 and
  // 200.
  const double r = 48, x = 8, y = 8, w = kSize - 16, h = kSize - 16;
  cairo_new_sub_path(cr);
  // Y points down, so growing angles turn clockwise; cairo joins each arc to the previous one with
  // a straight line, which draws the sides.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, kSize);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0.16, 0.45, 0.85);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0.08, 0.22, 0.55);
  cairo_set_source(cr, fill);
  // Filling also clears the path; otherwise a line would join the square to the ring's arc below.
  cairo_fill(cr);
  cairo_pattern_destroy(fill);

  cairo_set_source_rgb(cr, 1, 1, 1);
  // Half the width falls on each side of radius 70, so the ring covers radii 55 to 85.
  cairo_set_line_width(cr, 30);
  cairo_arc(cr, kSize / 2.0, kSize / 2.0, 70, 0, 2 * M_PI);
  cairo_stroke(cr);

  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
