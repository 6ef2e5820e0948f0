#pragma once
// Tells a close request that came from the Alt+F4 shortcut from any other,
// from the key events the windows were given. On X11 the window manager
// takes F4 and sends the program only a close request, and after a quick tap
// both keys are up again by the time it arrives, so the keyboard as it is
// then says nothing on its own. What does tell is that Alt went down in one
// of the program's windows and no release followed: a close request close
// behind that press, or while the keyboard still holds Alt, is the shortcut.
#include <cstdint>

namespace orvex {

class CloseShortcutTracker {
 public:
  enum class Key { Alt, F4, Other };

  // How soon after the key press a close request counts as caused by it
  // when the keys are up again by then.
  static constexpr int64_t kShortcutWindowMs = 100;

  // Every key event of the program's windows: the key, whether it went
  // down, whether Alt was among the modifiers before it, and when it was
  // received (milliseconds of a monotonic clock).
  void OnKey(Key key, bool pressed, bool altModifier, int64_t nowMs);

  // Judges a close request received at nowMs; altHeldNow is whether the
  // keyboard holds Alt at that moment.
  bool IsShortcut(int64_t nowMs, bool altHeldNow) const;

 private:
  bool altDown_ = false;
  int64_t altPressedAt_ = 0;
  bool f4Seen_ = false;
  int64_t f4WithAltAt_ = 0;
};

}  // namespace orvex
