// A page's first scripts around the moment its main window is shown (show
// mode 2: when the document is ready), end to end in the bridge test host.
// The window's state answers what the host has asked for, not the X server's
// lagging view, and a dialog opened before the window is shown is on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "page_host.h"

namespace orvex::e2e {
namespace {

class FirstScriptE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

const std::map<std::string, std::string> kShowOnReady = {{"ORVEX_TEST_SHOW_ON_READY", "1"}};

TEST_F(FirstScriptE2E, TheOwnWindowIsShownForTheFirstScriptAfterItWasShown) {
  // The race with the X server lost about one run in three; several runs
  // make a lost one likely.
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    PageHost page("first-script-state", R"(
report(["before", GetWindowState(GetWindowHandle()), WindowState]);
window.addEventListener("load", () => {
  report(["load", GetWindowState(GetWindowHandle()), WindowState]);
  Quit();
});
)",
                  {}, kShowOnReady);
    EXPECT_EQ(page.Report(), R"(["before",3,3])") << page.host->Stderr();
    EXPECT_EQ(page.Report(), R"(["load",0,4])") << page.host->Stderr();
    EXPECT_EQ(page.host->WaitExit(), 0);
  }
}

TEST_F(FirstScriptE2E, AnAlertBeforeTheWindowIsShownIsOnScreen) {
  // The page waits in the alert, so its document is not ready and its
  // window not shown until the user has answered the box; the box must be
  // there to answer.
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    PageHost page("first-script-alert", R"(
report("first");
report(["alert", alert("before the window", "First Box")]);
window.addEventListener("load", () => {
  report(["load", GetWindowState(GetWindowHandle())]);
  Quit();
});
)",
                  {}, kShowOnReady);
    ASSERT_EQ(page.Report(), "first") << page.host->Stderr();
    std::vector<unsigned long> box;
    ASSERT_TRUE(WaitUntil([&] {
      return !(box = WindowsNamed("First Box", NameMatch::Exact, true)).empty();
    })) << page.host->Stderr();
    EXPECT_TRUE(IsViewable(box.front()));
    // Not tied to the hidden window, which a window manager may keep it with.
    EXPECT_EQ(WindowProperty(box.front(), "WM_TRANSIENT_FOR").find("window id"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return HasInputFocus(box.front()); }));
    RunProgram({"xdotool", "key", "Return"});
    EXPECT_EQ(page.Report(), R"(["alert",null])");
    EXPECT_EQ(page.Report(), R"(["load",0])");
    EXPECT_EQ(page.host->WaitExit(), 0);
  }
}

TEST_F(FirstScriptE2E, AnAlertOfAMinimisedWindowIsOnScreen) {
  PageHost page("minimised-alert", R"(
window.addEventListener("load", async () => {
  const W = GetWindowHandle();
  SetWindowState(W, 1);
  await until(() => GetWindowState(W) === 1);
  report("minimised");
  report(["alert", alert("while minimised", "Min Box")]);
  Quit();
});
)");
  ASSERT_EQ(page.Report(), "minimised") << page.host->Stderr();
  std::vector<unsigned long> box;
  ASSERT_TRUE(WaitUntil([&] {
    return !(box = WindowsNamed("Min Box", NameMatch::Exact, true)).empty();
  })) << page.host->Stderr();
  ASSERT_TRUE(WaitUntil([&] { return HasInputFocus(box.front()); }));
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_EQ(page.Report(), R"(["alert",null])");
  EXPECT_EQ(page.host->WaitExit(), 0);
}

}  // namespace
}  // namespace orvex::e2e
