// orvex-system-testkit: what the system-call tests need from outside.
//   orvex-system-testkit pictures FOLDER   writes pictures of known sizes
//   orvex-system-testkit dock THICKNESS     shows a dock window that reserves
//       a strip at the bottom of the screen, prints "ready" and stays until
//       its standard input ends
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Prepares test surroundings in one of two modes and tells the caller how it went through its exit
// code: 0 for success, 1 for a failure and 2 for wrong usage. In the picture mode, Save produces
// the formats gdk-pixbuf can write, and Write puts down fixed bytes for the rest, including files
// that must not decode. In the dock mode, the process itself keeps the window alive: it announces
// itself on standard output, then blocks on standard input until that ends.
bool Save(const std::string& folder, const char* name, const char* type, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  const bool saved =
      gdk_pixbuf_save(pixbuf, (folder + "/" + name).c_str(), type, nullptr, nullptr) != FALSE;
  g_object_unref(pixbuf);
  if (!saved) std::fprintf(stderr, "could not write %s\n", name);
  return saved;
}

// The length of the string decides how much is written, so zero bytes inside it are kept.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int Pictures(const std::string& folder) {
  // The chain stops at the first picture that fails, leaving the later ones unwritten. The files
  // below are still written, and the exit code becomes 1.
  bool ok = Save(folder, "wide.png", "png", 30, 20) && Save(folder, "photo.jpg", "jpeg", 17, 9) &&
            Save(folder, "plain.bmp", "bmp", 7, 5) && Save(folder, "icon.ico", "ico", 16, 16) &&
            Save(folder, "scan.tif", "tiff", 11, 13);
  // A 1 x 1 GIF written byte by byte (gdk-pixbuf reads GIF but cannot write it).
  static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01,
                                       0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                       0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                       0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  // The size is passed because the data contains zero bytes; without it the string would end
  // before the eighth byte.
  Write(folder + "/dot.gif", std::string(reinterpret_cast<const char*>(kGif), sizeof kGif));
  Write(
      folder + "/drawing.svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="25"><rect width="40" height="25"/></svg>)");
  // Starts with the PNG signature but has no valid chunk after it, so it looks like a PNG and
  // fails in decoding. notes.png lacks even the signature.
  Write(folder + "/broken.png", "\x89PNG\r\n\x1a\nthis is no picture at all");
  Write(folder + "/notes.png", "plain text that only has a picture's name");
  return ok ? 0 : 1;
}

int Dock(int thickness) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  Window dock =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, height - thickness,
                          static_cast<unsigned>(width), static_cast<unsigned>(thickness), 0, 0, 0);
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dockType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  // Xlib takes properties of format 32 as an array of long, even where long has 64 bits, so an
  // Atom can be passed directly.
  XChangeProperty(display, dock, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dockType), 1);
  // left, right, top, bottom, then the start and end of each strip.
  long partial[12] = {0, 0, 0, thickness, 0, 0, 0, 0, 0, 0, 0, width - 1};
  // With thickness 40 on a screen 1920 wide, the fourth value is 40 and the last two are 0 and
  // 1919, so the strip spans the whole bottom edge.
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<unsigned char*>(partial), 12);
  // The older property holds just the first four values, so the same array serves for both.
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(partial), 4);
  // Mapped only after the type and struts are set, so the window manager finds them when it first
  // handles the window.
  XMapWindow(display, dock);
  // Waits until the server has processed the requests, so "ready" is not printed too early.
  XSync(display, False);
  std::printf("ready\n");
  // Output to a pipe is buffered in blocks; without the flush the waiting test would not see the
  // line.
  std::fflush(stdout);
  char buffer[64];
  // What arrives is ignored. The loop ends when read returns 0 at the end of input, or a negative
  // value on an error.
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "pictures") == 0) return Pictures(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "dock") == 0) return Dock(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: orvex-system-testkit pictures FOLDER | dock THICKNESS\n");
  return 2;
}
