/*
 * Answers held-key questions by matching the server's bitmap of pressed keys against the keyboard
 * mapping. Each query builds a new Keymap, which takes both from the server, and scans it. The
 * overloads without a display get a connection through OnSomeDisplay and pass it to those that
 * take one.
 */
#include "host/framework/x11/keyboard_state.h"

#include <X11/keysym.h>

#include <initializer_list>

#include "host/framework/x11/host_display.h"
#include "host/framework/x11/x11_display.h"

namespace orvex::x11 {
namespace {

class Keymap {
 public:
  explicit Keymap(Display* display) : display_(display) {
    XQueryKeymap(display_, keys_);
    XDisplayKeycodes(display_, &minCode_, &maxCode_);
    mapping_.reset(XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode_),
                                       maxCode_ - minCode_ + 1, &symsPerCode_));
  }

  // Any held key that produces one of `symbols` at any level; several keys
  // may carry the same symbol (both Alt keys, Meta on some layouts).
  bool AnyHeld(std::initializer_list<KeySym> symbols) const {
    if (!mapping_) {
      return false;
    }
    for (int code = minCode_; code <= maxCode_; ++code) {
      // One bit per keycode, lowest bit first: keycode 64 is bit 0 of byte 8.
      if (!(keys_[code / 8] & (1 << (code % 8)))) {
        continue;
      }
      // Rows start at minCode_, not 0: with minCode_ 8 and 7 symbols per code, keycode 64 begins
      // at index 392.
      const KeySym* row = mapping_.get() + static_cast<long>(code - minCode_) * symsPerCode_;
      for (int level = 0; level < symsPerCode_; ++level) {
        for (KeySym symbol : symbols) {
          if (row[level] == symbol) {
            return true;
          }
        }
      }
    }
    return false;
  }

 private:
  Display* display_;
  char keys_[32] = {};
  int minCode_ = 0;
  int maxCode_ = 0;
  int symsPerCode_ = 0;
  XFreePtr<KeySym> mapping_;
};

template <typename F>
bool OnSomeDisplay(F query) {
  if (Display* host = HostDisplay()) {
    return query(host);
  }
  DisplayPtr own = OpenDefaultDisplay();
  return own && query(own.get());
}

}  // namespace

bool IsAltHeld(Display* display) { return Keymap(display).AnyHeld({XK_Alt_L, XK_Alt_R}); }

bool IsAltF4Held(Display* display) {
  // One snapshot serves both tests, so Alt and F4 must be down at the same moment.
  Keymap keymap(display);
  return keymap.AnyHeld({XK_Alt_L, XK_Alt_R}) && keymap.AnyHeld({XK_F4});
}

bool IsAltHeld() {
  return OnSomeDisplay([](Display* d) { return IsAltHeld(d); });
}

bool IsAltF4Held() {
  return OnSomeDisplay([](Display* d) { return IsAltF4Held(d); });
}

}  // namespace orvex::x11
