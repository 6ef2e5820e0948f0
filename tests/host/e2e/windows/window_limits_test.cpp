// Window sizes and captions beyond what the screens show: the real Orvex
// with a description asking for a window far larger than the screen, with a
// caption of a million characters.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace orvex::e2e {
namespace {

class WindowLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

TEST_F(WindowLimitsTest, HugeWindowsAndCaptionsAreKeptToTheScreen) {
  Sandbox box("window-limits");
  box.InstallHost();
  // A title of a million characters (within preload.json's size limit);
  // the page has none of its own, so the window keeps it.
  box.WriteFile("resource/preload.json",
                R"({"MainWindow": {"url": "./web/index.html", "Left": 50000, "Top": -70000,
      "Width": 100000, "Height": 100000, "Title": ")" +
                    std::string(1000000, 't') + R"("}})");
  box.WriteFile("resource/web/index.html", "<!doctype html><p>huge</p>");
  Child orvex({box.Program().string()});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value()) << orvex.Stderr();

  // The caption property, as xprop prints it: NAME(TYPE) = "text".
  const std::string expected = "_NET_WM_NAME(UTF8_STRING) = \"" + std::string(4096, 't') + "\"\n";
  std::string caption;
  EXPECT_TRUE(WaitUntil([&] {
    caption = WindowProperty(*window, "_NET_WM_NAME");
    return caption == expected;
  })) << caption.size()
      << " bytes: " << caption.substr(0, 80) << "; " << orvex.Stderr().substr(0, 2000);

  const auto [screenWidth, screenHeight] = ScreenSize();
  const auto geometry = WindowGeometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, screenWidth);
  EXPECT_EQ(geometry->height, screenHeight);
  EXPECT_EQ(geometry->left, 0);
  EXPECT_EQ(geometry->top, 0);
  EXPECT_TRUE(orvex.Running());
  RunProgram({"wmctrl", "-i", "-c", std::to_string(*window)});
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
}

}  // namespace
}  // namespace orvex::e2e
