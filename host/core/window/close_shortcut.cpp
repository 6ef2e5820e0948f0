#include "host/core/window/close_shortcut.h"

namespace orvex {

void CloseShortcutTracker::OnKey(Key key, bool pressed, bool altModifier, int64_t nowMs) {
  switch (key) {
    case Key::Alt:
      // Auto-repeat sends presses without releases; the first one counts.
      if (pressed && !altDown_) {
        altPressedAt_ = nowMs;
        altPressSeen_ = true;
        altPressTaken_ = false;
      }
      altDown_ = pressed;
      break;
    case Key::F4:
      if (pressed && (altModifier || altDown_)) {
        f4WithAltAt_ = nowMs;
        f4Seen_ = true;
      }
      break;
    case Key::Other:
      // The window manager may keep the Alt release for itself; any later
      // key without Alt among its modifiers shows that Alt is up.
      if (!altModifier) altDown_ = false;
      break;
  }
}

bool CloseShortcutTracker::IsShortcut(int64_t nowMs, bool altHeldNow) {
  if (f4Seen_ && nowMs - f4WithAltAt_ <= kShortcutWindowMs) return true;
  if (altDown_ && altHeldNow) {
    altPressTaken_ = true;
    return true;
  }
  if (!altPressSeen_ || altPressTaken_ || nowMs - altPressedAt_ > kShortcutWindowMs) return false;
  altPressTaken_ = true;
  return true;
}

}  // namespace orvex
