#include "host/core/window/close_shortcut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvex {
namespace {

using Key = CloseShortcutTracker::Key;

struct KeyEvent {
  Key key;
  bool pressed;
  bool altModifier;
  int64_t at;
};

struct ShortcutCase {
  std::string name;
  std::vector<KeyEvent> events;
  int64_t requestAt;
  bool altHeldNow;
  bool shortcut;
};

TEST(CloseShortcut, JudgesTheRequestByTheKeyEventsBeforeIt) {
  const std::vector<ShortcutCase> cases = {
      // The window manager took F4; a tap leaves the keyboard up by the
      // time the request arrives, and a busy window manager lets the Alt
      // release reach the program first.
      {"tap, request 12 ms behind", {{Key::Alt, true, false, 1000}}, 1012, false, true},
      {"tap, release seen first",
       {{Key::Alt, true, false, 1000}, {Key::Alt, false, true, 1005}},
       1400,
       false,
       true},
      {"held long, keyboard still down", {{Key::Alt, true, false, 1000}}, 5000, true, true},
      {"held with repeats",
       {{Key::Alt, true, false, 1000}, {Key::Alt, true, true, 1500}},
       5000,
       true,
       true},
      {"f4 delivered with alt", {{Key::F4, true, true, 2000}}, 2040, false, true},
      {"another key with alt held",
       {{Key::Alt, true, false, 1000}, {Key::Other, true, true, 1004}},
       1010,
       false,
       true},
      // Alt's release kept by the window manager: a later close is another.
      {"press long before, keyboard up", {{Key::Alt, true, false, 1000}}, 4000, false, false},
      {"released long before",
       {{Key::Alt, true, false, 1000}, {Key::Alt, false, true, 1005}},
       2500,
       true,
       false},
      {"no keys at all", {}, 1234, true, false},
      {"f4 without alt", {{Key::F4, true, false, 2000}}, 2010, false, false},
      {"f4 with alt, long ago", {{Key::F4, true, true, 2000}}, 3500, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseShortcutTracker tracker;
    for (const auto& e : c.events) tracker.OnKey(e.key, e.pressed, e.altModifier, e.at);
    EXPECT_EQ(tracker.IsShortcut(c.requestAt, c.altHeldNow), c.shortcut);
  }
}

TEST(CloseShortcut, OnePressAnswersForOneRequestUnlessAltIsStillHeld) {
  CloseShortcutTracker tapped;
  tapped.OnKey(Key::Alt, true, false, 1000);
  tapped.OnKey(Key::Alt, false, true, 1005);
  EXPECT_TRUE(tapped.IsShortcut(1010, false));
  // A close asked for right after, from anywhere else, goes through.
  EXPECT_FALSE(tapped.IsShortcut(1200, false));
  tapped.OnKey(Key::Alt, true, false, 2000);
  EXPECT_TRUE(tapped.IsShortcut(2010, false));

  // Held down, the window manager repeats the shortcut: each is refused.
  CloseShortcutTracker held;
  held.OnKey(Key::Alt, true, false, 1000);
  EXPECT_TRUE(held.IsShortcut(1010, true));
  EXPECT_TRUE(held.IsShortcut(1500, true));
  EXPECT_TRUE(held.IsShortcut(9000, true));
  // Let go, a close asked for at once is another one.
  held.OnKey(Key::Alt, false, true, 9100);
  EXPECT_FALSE(held.IsShortcut(9150, false));
}

}  // namespace
}  // namespace orvex
