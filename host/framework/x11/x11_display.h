#pragma once
// An owned Xlib connection. Helper programs and the copy-data sender open their
// own connection so they never share GDK's and work in programs without GTK.
#include <X11/Xlib.h>

#include <memory>

namespace orvex::x11 {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) {
      XCloseDisplay(d);
    }
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens the display named by $DISPLAY; null when there is none.
inline DisplayPtr OpenDefaultDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) {
      XFree(p);
    }
  }
};
template <typename T>
using XFreePtr = std::unique_ptr<T, XFreeDeleter>;

}  // namespace orvex::x11
