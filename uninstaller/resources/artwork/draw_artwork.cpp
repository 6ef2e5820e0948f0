// Draws the uninstaller's artwork at build time, so no binary picture is kept
// in the sources: the backgrounds, the message-box frame, the progress bar and
// every button as a strip of its states (normal, hover, pressed, disabled),
// with the Chinese captions drawn into the buttons.
//
// Usage: orvex-uninstaller-artwork <output folder>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

// The captions contain Chinese characters, so the family has to cover them. Pango quietly
// substitutes another font when this one is not installed, and the captions then come out in other
// shapes and widths with no error.
constexpr const char* kFont = "Noto Sans CJK SC";
constexpr const char* kProduct = "Lumevo";

// Channels run from 0 to 1, as cairo takes them, not from 0 to 255: 0x1e is 30, and 30 / 255 gives
// the 0.12 of kBrand's red.
struct Rgb {
  double r, g, b;
};
constexpr Rgb kBrand{0.12, 0.47, 0.84};  // #1e78d5
constexpr Rgb kBrandDark{0.08, 0.33, 0.64};
constexpr Rgb kInk{0.11, 0.11, 0.11};    // #1d1d1d
constexpr Rgb kMuted{0.42, 0.51, 0.52};  // #6c8385

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void SetRgb(cairo_t* cr, Rgb c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Only builds the path; the caller fills or strokes it. The four arcs run clockwise from the top
// right corner and cairo joins them with straight edges, so r must not exceed half the shorter
// side.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Forgets the current point. Without this the first arc would be joined by a line to wherever
  // the previous drawing ended.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Text centred on (cx, cy).
void Text(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb color,
          bool bold = false) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kFont);
  // The absolute size is counted in 1/PANGO_SCALE of a pixel, which keeps the text independent of
  // any font resolution setting: 16 here means 16 pixels.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  SetRgb(cr, color);
  // Pango draws a layout from its top left corner, so half the measured size is taken off the
  // centre. A caption of 64 by 22 centred on (74, 19) starts at (42, 8).
  cairo_move_to(cr, cx - w / 2.0, cy - h / 2.0);
  pango_cairo_show_layout(cr, layout);
  // The layout took its own copy of the description when it was set, so this one is still ours to
  // free.
  pango_font_description_free(font);
  g_object_unref(layout);
}

// The product's mark: a rounded square in the brand's blue with a white "L"
// and a small arc, readable down to 16 pixels.
void Logo(cairo_t* cr, double x, double y, double size) {
  // All positions below are fractions of size, so one routine serves the 18-pixel mark of the
  // message box and the 128-pixel icon alike.
  cairo_pattern_t* fill = cairo_pattern_create_linear(x, y, x, y + size);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0.27, 0.62, 0.95);
  cairo_pattern_add_color_stop_rgb(fill, 1, kBrandDark.r, kBrandDark.g, kBrandDark.b);
  RoundedRect(cr, x, y, size, size, size * 0.22);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  // The context holds its own reference to the pattern while it is the source; this releases ours.
  cairo_pattern_destroy(fill);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The lower limits keep thin strokes visible in small marks. At size 16 this stroke is 1.76
  // wide, while the arc below would be 0.96 and is raised to 1. The width and round cap stay set
  // on the context after the return, so later strokes must choose their own.
  cairo_set_line_width(cr, std::max(1.5, size * 0.11));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, x + size * 0.34, y + size * 0.24);
  cairo_line_to(cr, x + size * 0.34, y + size * 0.74);
  cairo_line_to(cr, x + size * 0.70, y + size * 0.74);
  cairo_stroke(cr);
  cairo_set_line_width(cr, std::max(1.0, size * 0.06));
  // With y pointing down the angles grow clockwise: the arc runs from -162 degrees over the top
  // and the right side to 72 degrees.
  cairo_arc(cr, x + size * 0.62, y + size * 0.38, size * 0.14, -M_PI * 0.9, M_PI * 0.4);
  cairo_stroke(cr);
}

// The picture in cairo's own premultiplied ARGB32 layout after a header of
// four native-endian 32-bit words (width, height, stride, 0): the wizard
// paints it straight from its resource, with no conversion at start-up.
bool WriteRaw(const std::string& path, cairo_surface_t* surface) {
  // Cairo may still hold drawing back; the pixel memory is read directly below, so everything must
  // have reached it first.
  cairo_surface_flush(surface);
  const uint32_t header[4] = {static_cast<uint32_t>(cairo_image_surface_get_width(surface)),
                              static_cast<uint32_t>(cairo_image_surface_get_height(surface)),
                              static_cast<uint32_t>(cairo_image_surface_get_stride(surface)), 0};
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  // Rows are counted by stride, not by width, since cairo may pad them. A 638 by 438 picture has a
  // stride of 2552 and so 1117776 bytes after the header.
  const size_t bytes = static_cast<size_t>(header[1]) * header[2];
  // The file is tested first, so a failed open never reaches fwrite. The explicit flush brings out
  // errors of buffered data, such as a full disk, because the result of the closing fclose is
  // dropped.
  return file && std::fwrite(header, sizeof header, 1, file.get()) == 1 &&
         std::fwrite(cairo_image_surface_get_data(surface), 1, bytes, file.get()) == bytes &&
         std::fflush(file.get()) == 0;
}

enum class Also { Nothing, Raw };

// Runs draw once on a fresh surface and saves the result as PNG and, on request, in the raw layout
// too, so both files hold the same pixels. A new ARGB32 surface is fully transparent, and whatever
// draw leaves untouched stays so. If the raw file fails, the PNG already written remains.
bool Write(const std::string& folder, const std::string& name, int w, int h,
           const std::function<void(cairo_t*)>& draw, Also also = Also::Nothing) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
  Context cr(cairo_create(surface.get()), cairo_destroy);
  draw(cr.get());
  const std::string path = folder + "/" + name + ".png";
  if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  const std::string raw = folder + "/" + name + ".argb32";
  if (also == Also::Raw && !WriteRaw(raw, surface.get())) {
    std::fprintf(stderr, "cannot write %s\n", raw.c_str());
    return false;
  }
  return true;
}

// A strip of `states` images of w × h side by side; draw(cr, state) draws one
// at the origin. State order: normal, hover, pressed, disabled.
bool Strip(const std::string& folder, const std::string& name, int w, int h, int states,
           const std::function<void(cairo_t*, int)>& draw, Also also = Also::Nothing) {
  return Write(
      folder, name, w * states, h,
      [&](cairo_t* cr) {
        // Every image gets its own clip and origin. For a width of 148, state 2 covers x from 296
        // to 444, and draw still works from 0 to 148.
        for (int s = 0; s < states; ++s) {
          cairo_save(cr);
          // The cell is clipped before the origin moves, so its rectangle is given in strip
          // coordinates. Clipping keeps soft edges out of the neighbouring image; it also empties
          // the path, which cairo_save does not cover, so no point left by the previous image
          // carries over.
          cairo_rectangle(cr, s * w, 0, w, h);
          cairo_clip(cr);
          cairo_translate(cr, s * w, 0);
          draw(cr, s);
          cairo_restore(cr);
        }
      },
      also);
}

// Hover goes 15% towards white and pressed 18% towards black: pressed kBrand has a red of 0.12 *
// 0.82 = 0.098. Disabled ignores the base, so all disabled controls share one grey. Any other
// number gives the base unchanged.
Rgb StateColor(Rgb base, int state) {
  switch (state) {
    case 1:
      return Mix(base, {1, 1, 1}, 0.15);
    case 2:
      return Mix(base, {0, 0, 0}, 0.18);
    case 3:
      return {0.75, 0.79, 0.84};
    default:
      return base;
  }
}

// A filled caption button (the primary action).
void FilledButton(cairo_t* cr, int w, int h, int state, const std::string& caption, Rgb base,
                  double size) {
  const Rgb c = StateColor(base, state);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
  const Rgb top = Mix(c, {1, 1, 1}, 0.12);
  cairo_pattern_add_color_stop_rgb(fill, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(fill, 1, c.r, c.g, c.b);
  // The half-pixel inset leaves room for the soft edge. The radius stays just below half the
  // height: for h = 38 the shape is 37 high and the radius 18, which gives nearly semicircular
  // ends.
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2.0 - 1);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);
  // The pressed caption sits one pixel lower, which makes the button seem to sink.
  Text(cr, caption, w / 2.0, h / 2.0 + (state == 2 ? 1 : 0), size, {1, 1, 1}, true);
}

// An outlined caption button (the secondary action).
void OutlinedButton(cairo_t* cr, int w, int h, int state, const std::string& caption, double size) {
  const Rgb line = StateColor({0.56, 0.64, 0.72}, state);
  // Edges on half pixels put the one-pixel outline exactly over one row or column of pixels; on
  // whole numbers it would blur over two.
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2.0 - 1);
  cairo_set_source_rgb(cr,
                       state == 1   ? 0.95
                       : state == 2 ? 0.90
                                    : 1,
                       state == 1   ? 0.97
                       : state == 2 ? 0.92
                                    : 1,
                       1);
  // Keeps the path, so that the outline is stroked along the same shape and on top of the face.
  cairo_fill_preserve(cr);
  SetRgb(cr, line);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Text(cr, caption, w / 2.0, h / 2.0 + (state == 2 ? 1 : 0), size,
       state == 3 ? Rgb{0.57, 0.65, 0.75} : Rgb{0.22, 0.37, 0.55});
}

// The wizard's background: a light card with a blue header band.
void Background(cairo_t* cr, const std::string& line1, const std::string& line2, bool plain) {
  // Painting the whole surface first makes the picture opaque, unlike the buttons, which keep
  // transparent corners.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, 638, 180);
  cairo_pattern_add_color_stop_rgb(band, 0, 0.16, 0.52, 0.90);
  cairo_pattern_add_color_stop_rgb(band, 1, 0.09, 0.36, 0.72);
  cairo_rectangle(cr, 0, 0, 638, 170);
  cairo_set_source(cr, band);
  cairo_fill(cr);
  cairo_pattern_destroy(band);
  // Soft rings in the band.
  cairo_set_line_width(cr, 1.5);
  // The radii are 60, 94, 128 and 162 and the outer rings are slightly stronger, with an alpha
  // from 0.08 to 0.14. The largest reaches y = 182, below the band's edge at 170, but white on the
  // white card does not show there.
  for (int i = 0; i < 4; ++i) {
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08 + i * 0.02);
    cairo_arc(cr, 560, 20, 60 + i * 34, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  Text(cr, std::string(kProduct) + " 卸载程序", 104, 30, 13, {1, 1, 1});
  // The small mark spans y from 17 to 43, so its middle is at 30, the line on which the title is
  // centred.
  Logo(cr, 16, 17, 26);
  if (!plain) {
    // The centre is 279 + 40 = 319, half of the width of 638. The mark spans y from 108 to 188 and
    // so straddles the lower edge of the band.
    Logo(cr, 279, 108, 80);
    // A headline that stands alone is set larger, 26 instead of 22 pixels.
    Text(cr, line1, 319, 222, line2.empty() ? 26 : 22, kInk, true);
    if (!line2.empty()) Text(cr, line2, 319, 256, 13, kMuted);
  }
  cairo_set_source_rgb(cr, 0.86, 0.89, 0.93);
  // Drawn last so that the frame also runs over the band. The half-pixel offset keeps the line
  // sharp at the very edge of the picture.
  cairo_rectangle(cr, 0.5, 0.5, 637, 437);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

}  // namespace

// Returns 0 when everything was written, 1 when at least one picture failed and 2 for wrong
// arguments. The output folder must already exist, as nothing here creates it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string question = std::string("确定要卸载 ") + kProduct + " 吗？";
  // The &= operator does not short-circuit: after a failure the remaining pictures are still
  // drawn, and each failure prints its own message.
  bool ok = true;
  ok &= Write(
      out, "bk_uninstall", 638, 438,
      [&](cairo_t* cr) { Background(cr, question, "卸载将删除程序文件、快捷方式和设置", false); },
      Also::Raw);
  // bk_uninstall2 and bk_uninstall3 are the same picture.
  for (const char* name : {"bk_uninstall2", "bk_uninstall3"}) {
    ok &= Write(
        out, name, 638, 438, [&](cairo_t* cr) { Background(cr, kProduct, "", false); }, Also::Raw);
  }
  ok &= Write(out, "bk_main", 638, 438, [&](cairo_t* cr) { Background(cr, "", "", true); });
  ok &= Write(out, "bg_feedback", 638, 438, [&](cairo_t* cr) { Background(cr, "", "", true); });
  ok &= Write(out, "wnd_border", 30, 30, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.80, 0.85, 0.91);
    cairo_rectangle(cr, 0.5, 0.5, 29, 29);
    cairo_stroke(cr);
  });
  // The message box: a white card with rounded corners on a soft shadow.
  ok &= Write(out, "mb_wnd_border", 314, 178, [&](cairo_t* cr) {
    // Six translucent shapes are laid over each other, the largest first. The outer rim gets one
    // layer of 0.025, while next to the card all six add up to 1 - 0.975^6, about 0.14, so the
    // shadow fades outwards. The extra 1 in y moves it slightly down.
    for (int i = 6; i > 0; --i) {
      RoundedRect(cr, 6 - i, 6 - i + 1, 314 - 12 + 2 * i, 178 - 12 + 2 * i, 8 + i);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.025);
      cairo_fill(cr);
    }
    // The card leaves the shadow a margin of 6 pixels on each side: 314 - 12 = 302 and 178 - 12 =
    // 166. Its opaque white hides the layers beneath.
    RoundedRect(cr, 6, 6, 302, 166, 8);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.80, 0.85, 0.91);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // No caption: the box shows no title, whatever the caller passes.
    Logo(cr, 16, 14, 18);
  });
  ok &= Write(out, "mb_bk_warning", 40, 40, [&](cairo_t* cr) {
    cairo_move_to(cr, 20, 3);
    cairo_line_to(cr, 38, 36);
    cairo_line_to(cr, 2, 36);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.96, 0.65, 0.14);
    cairo_fill(cr);
    // The mark is centred at y = 24, not in the middle of the picture, because the triangle's
    // centre of gravity lies low, at (3 + 36 + 36) / 3 = 25.
    Text(cr, "!", 20, 24, 20, {1, 1, 1}, true);
  });
  ok &= Write(out, "progress_bk", 500, 10, [&](cairo_t* cr) {
    RoundedRect(cr, 0, 0, 500, 10, 5);
    cairo_set_source_rgb(cr, 0.89, 0.92, 0.95);
    cairo_fill(cr);
  });
  // Has the same size and radius as progress_bk, so that the two cover each other exactly.
  ok &= Write(out, "progress_fore", 500, 10, [&](cairo_t* cr) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 500, 0);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.30, 0.66, 0.98);
    cairo_pattern_add_color_stop_rgb(fill, 1, kBrand.r, kBrand.g, kBrand.b);
    RoundedRect(cr, 0, 0, 500, 10, 5);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
  });
  // The start page's buttons are also kept in cairo's layout (see
  // PaintPrebuiltStrip).
  ok &= Strip(
      out, "btn_uninstall_start", 148, 38, 3,
      [&](cairo_t* cr, int s) { FilledButton(cr, 148, 38, s, "立即卸载", kBrand, 16); }, Also::Raw);
  // Three states make a picture of 444 by 38 that ends with the pressed image; there is no
  // disabled one.
  ok &= Strip(out, "btn_uninstall_finished", 148, 38, 3,
              [&](cairo_t* cr, int s) { FilledButton(cr, 148, 38, s, "再见", kBrand, 16); });
  ok &= Strip(out, "mb_btn_ok", 108, 30, 3,
              [&](cairo_t* cr, int s) { FilledButton(cr, 108, 30, s, "确定", kBrand, 14); });
  ok &= Strip(out, "mb_btn_continue_uninstall", 108, 30, 3,
              [&](cairo_t* cr, int s) { FilledButton(cr, 108, 30, s, "继续卸载", kBrand, 14); });
  ok &= Strip(out, "mb_btn_quit", 108, 30, 3,
              [&](cairo_t* cr, int s) { OutlinedButton(cr, 108, 30, s, "退出卸载", 14); });
  ok &= Strip(out, "btn_feedback_ok", 114, 30, 3,
              [&](cairo_t* cr, int s) { FilledButton(cr, 114, 30, s, "提交", kBrand, 14); });
  ok &= Strip(out, "btn_feedback_cancle", 114, 30, 3,
              [&](cairo_t* cr, int s) { OutlinedButton(cr, 114, 30, s, "取消", 14); });
  // The window buttons sit on the blue band: white marks on a faint disc.
  const auto window_button = [](cairo_t* cr, int s, bool close) {
    // The normal state draws no disc, so the band shows through around the mark. The disc spans 1
    // to 23 and leaves a pixel free within the 24.
    if (s > 0) {
      cairo_arc(cr, 12, 12, 11, 0, 2 * M_PI);
      cairo_set_source_rgba(cr, 1, 1, 1, s == 1 ? 0.18 : 0.30);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (close) {
      cairo_move_to(cr, 7.5, 7.5);
      cairo_line_to(cr, 16.5, 16.5);
      cairo_move_to(cr, 16.5, 7.5);
      cairo_line_to(cr, 7.5, 16.5);
    } else {
      cairo_move_to(cr, 7, 12.5);
      cairo_line_to(cr, 17, 12.5);
    }
    cairo_stroke(cr);
  };
  ok &= Strip(
      out, "btn_close", 24, 24, 3, [&](cairo_t* cr, int s) { window_button(cr, s, true); },
      Also::Raw);
  ok &= Strip(out, "btn_min", 24, 24, 3, [&](cairo_t* cr, int s) { window_button(cr, s, false); });
  // Check boxes: unchecked and checked, each normal, hover, pressed, disabled.
  const auto check = [](cairo_t* cr, int s, int size) {
    // The state number carries both facts: 0 to 3 are unchecked, 4 to 7 checked. State 6 gives
    // checked and 6 % 4 = 2, pressed.
    const bool checked = s >= 4;
    const int state = s % 4;
    RoundedRect(cr, 0.5, 0.5, size - 1, size - 1, 2.5);
    if (checked) {
      SetRgb(cr, StateColor(kBrand, state));
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, 1.6);
      // The tick scales with the box: at size 14 it goes from (3.1, 7.3) through (6.0, 10.1) to
      // (10.9, 4.2).
      cairo_move_to(cr, size * 0.22, size * 0.52);
      cairo_line_to(cr, size * 0.43, size * 0.72);
      cairo_line_to(cr, size * 0.78, size * 0.30);
      cairo_stroke(cr);
    } else {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      SetRgb(cr, StateColor({0.56, 0.64, 0.72}, state));
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  };
  ok &= Strip(out, "check_14", 14, 14, 8, [&](cairo_t* cr, int s) { check(cr, s, 14); });
  ok &= Strip(out, "check_box", 16, 16, 8, [&](cairo_t* cr, int s) { check(cr, s, 16); });
  ok &= Write(out, "ico_feedback", 20, 20, [&](cairo_t* cr) {
    RoundedRect(cr, 1, 2, 18, 13, 3);
    SetRgb(cr, kBrand);
    cairo_fill(cr);
    // The tail of the speech bubble starts on the lower edge of the body at y = 15. Filling closes
    // the open path by itself.
    cairo_move_to(cr, 5, 15);
    cairo_line_to(cr, 5, 19);
    cairo_line_to(cr, 10, 15);
    cairo_fill(cr);
  });
  ok &= Write(out, "ico_contact", 20, 20, [&](cairo_t* cr) {
    SetRgb(cr, kBrand);
    cairo_arc(cr, 10, 7, 4.5, 0, 2 * M_PI);
    cairo_fill(cr);
    // Only the upper half of a circle centred on the bottom edge: from pi to 2 pi the arc passes
    // over the top, which draws the shoulders.
    cairo_arc(cr, 10, 20, 8, M_PI, 2 * M_PI);
    cairo_fill(cr);
  });
  // Edit borders: normal, hover, focused.
  for (const char* name : {"feedback_text_border", "feedback_contact_border"}) {
    ok &= Strip(out, name, 30, 30, 3, [&](cairo_t* cr, int s) {
      RoundedRect(cr, 0.5, 0.5, 29, 29, 3);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      // The third image means focused here, not pressed, so the colours are chosen directly and
      // StateColor, which would darken it, is not used.
      SetRgb(cr, s == 0 ? Rgb{0.80, 0.85, 0.91} : s == 1 ? Rgb{0.56, 0.70, 0.86} : kBrand);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    });
  }
  // The program icon in the sizes the window asks for.
  for (int size : {16, 32, 48, 128}) {
    // The lambda refers to the loop's size, which works because Write calls it before returning.
    ok &= Write(out, "icon_logo_" + std::to_string(size), size, size,
                [&](cairo_t* cr) { Logo(cr, 0, 0, size); });
  }
  return ok ? 0 : 1;
}
