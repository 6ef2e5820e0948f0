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
      // The window manager took F4 and the release of Alt; a tap leaves the
      // keyboard up by the time the request arrives.
      {"tap, request 12 ms behind", {{Key::Alt, true, false, 1000}}, 1012, false, true},
      {"held long, keyboard still down", {{Key::Alt, true, false, 1000}}, 5000, true, true},
      {"held with repeats",
       {{Key::Alt, true, false, 1000}, {Key::Alt, true, true, 1500}},
       5000,
       true,
       true},
      {"f4 delivered with alt", {{Key::F4, true, true, 2000}}, 2040, false, true},
      // Alt's release kept by the window manager: a later close is another.
      {"press long before, keyboard up", {{Key::Alt, true, false, 1000}}, 4000, false, false},
      {"released before the request",
       {{Key::Alt, true, false, 1000}, {Key::Alt, false, true, 1005}},
       1010,
       true,
       false},
      {"another key without alt since",
       {{Key::Alt, true, false, 1000}, {Key::Other, true, false, 1004}},
       1010,
       false,
       false},
      {"another key with alt held",
       {{Key::Alt, true, false, 1000}, {Key::Other, true, true, 1004}},
       1010,
       false,
       true},
      {"no keys at all", {}, 1234, true, false},
      {"f4 without alt", {{Key::F4, true, false, 2000}}, 2010, false, false},
      {"f4 with alt, long ago", {{Key::F4, true, true, 2000}}, 3000, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseShortcutTracker tracker;
    for (const auto& e : c.events) tracker.OnKey(e.key, e.pressed, e.altModifier, e.at);
    EXPECT_EQ(tracker.IsShortcut(c.requestAt, c.altHeldNow), c.shortcut);
  }
}

}  // namespace
}  // namespace orvex
