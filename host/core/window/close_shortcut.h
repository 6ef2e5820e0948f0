#pragma once
// Tells a close request that came from the Alt+F4 shortcut from any other,
// from the key events the windows were given. On X11 the window manager
// takes F4 and sends the program only a close request; after a quick tap,
// and with a busy window manager, the Alt release reaches the program before
// that request does, so neither the keyboard nor the key events as they
// stand when it arrives say anything. What does tell is an Alt press just
// before it: a close request soon after one (each press answers for one
// request), or while the keyboard still holds Alt, is the shortcut.
#include <cstdint>

namespace orvex {

class CloseShortcutTracker {
 public:
  enum class Key { Alt, F4, Other };

  // How soon after an Alt press a close request counts as caused by it. A
  // window manager under load answers the shortcut late; a close from
  // anywhere else within a second of pressing Alt is rare.
  static constexpr int64_t kShortcutWindowMs = 1000;

  // Every key event of the program's windows: the key, whether it went
  // down, whether Alt was among the modifiers before it, and when it was
  // received (milliseconds of a monotonic clock).
  void OnKey(Key key, bool pressed, bool altModifier, int64_t nowMs);

  // Judges a close request received at nowMs; altHeldNow is whether the
  // keyboard holds Alt at that moment. A press that made one request the
  // shortcut makes no other one so, unless Alt is still held.
  bool IsShortcut(int64_t nowMs, bool altHeldNow);

 private:
  bool altDown_ = false;
  bool altPressSeen_ = false;
  bool altPressTaken_ = false;
  int64_t altPressedAt_ = 0;
  bool f4Seen_ = false;
  int64_t f4WithAltAt_ = 0;
};

}  // namespace orvex
