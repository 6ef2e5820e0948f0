// Held keys as the X server sees them, pressed with xdotool (XTEST).
#include <gtest/gtest.h>

#include "host/framework/x11/keyboard_state.h"
#include "tests/support/child_process.h"
#include "x11_test_support.h"

namespace orvex::x11::test {
namespace {

// Holds keys for its lifetime; released even when an expectation fails.
class HeldKeys {
 public:
  explicit HeldKeys(std::vector<std::string> keys) : keys_(std::move(keys)) {
    for (const auto& key : keys_) {
      Xdotool("keydown", key);
    }
  }
  ~HeldKeys() {
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
      Xdotool("keyup", *it);
    }
  }

 private:
  static void Xdotool(const char* action, const std::string& key) {
    ASSERT_EQ(orvex::testing::RunProgram({"/usr/bin/xdotool", action, key}).exitCode, 0)
        << action << ' ' << key;
  }
  std::vector<std::string> keys_;
};

TEST(KeyboardState, AltAndAltF4FollowTheKeysHeld) {
  DisplayPtr display = OpenDefaultDisplay();
  ASSERT_TRUE(display) << "needs DISPLAY";
  struct Case {
    std::vector<std::string> keys;
    bool alt;
    bool altF4;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"Alt_L"}, true, false},
      {{"Alt_R"}, true, false},
      {{"F4"}, false, false},
      {{"Control_L", "F4"}, false, false},
      {{"Alt_L", "F4"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    HeldKeys held(c.keys);
    EXPECT_EQ(IsAltHeld(display.get()), c.alt);
    EXPECT_EQ(IsAltF4Held(display.get()), c.altF4);
    // Without GTK the no-argument forms use a connection of their own.
    EXPECT_EQ(IsAltHeld(), c.alt);
    EXPECT_EQ(IsAltF4Held(), c.altF4);
  }
  EXPECT_FALSE(IsAltHeld(display.get())) << "every key is released again";
}

}  // namespace
}  // namespace orvex::x11::test
