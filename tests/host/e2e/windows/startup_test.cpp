// The real Orvex program from start to end: finding the package in each load
// mode, serving it, showing the main window, failing start-up, closing.
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"

namespace orvex::e2e {
namespace {

const std::map<std::string, std::string> kDebugOn{{"isDebug", "1"}};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

void CloseGracefully(unsigned long xid) { RunProgram({"wmctrl", "-i", "-c", std::to_string(xid)}); }

struct LoadModeCase {
  int mode;
  const char* name;
};

TEST_F(StartupTest, EachLoadModeServesTheMainPage) {
  const LoadModeCase cases[] = {{0, "loose"}, {1, "package"}, {2, "appended"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box(std::string("mode-") + c.name);
    if (c.mode == 0) {
      box.InstallHost();
      box.CopyPages("loadpage");
    } else if (c.mode == 1) {
      box.InstallHost();
      box.InstallPackage("loadpage");
    } else {
      const fs::path carrier = box.Root() / "Orvex-with-package";
      ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "append", ORVEX_HOST_EXE,
                            TestPackage("loadpage").string(), carrier.string()})
                    .exitCode,
                0);
      box.InstallHost(carrier);
    }
    Child orvex({box.Program().string()}, kDebugOn);
    const auto window = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(window.has_value()) << orvex.Stderr();
    // The page's script (a relative address) reports a ranged read of a
    // package file and a missing file through the title, hence the caption.
    std::string caption;
    EXPECT_TRUE(WaitUntil([&] {
      caption = WindowName(*window);
      return caption.rfind("loaded", 0) == 0;
    })) << caption;
    // Names compare without regard to case in every mode, loose files too.
    EXPECT_EQ(caption, "loaded orvex: 206:2345 404 case:200");

    EXPECT_TRUE(orvex.StderrContains("LoadMode : " + std::to_string(c.mode)));
    const std::string folder =
        c.mode == 0 ? box.Resource().string() + "/" : box.Resource().string() + "/app.pkg/";
    EXPECT_TRUE(orvex.StderrContains("Load[2] : " + folder + "./web/index.html")) << orvex.Stderr();

    const auto geometry = WindowGeometry(*window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->left, 40);
    EXPECT_EQ(geometry->top, 50);
    EXPECT_EQ(geometry->width, 420);
    EXPECT_EQ(geometry->height, 300);

    CloseGracefully(*window);
    EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
  }
}

TEST_F(StartupTest, PreloadFailureShowsTheMessageAndExitsWithOne) {
  struct FailureCase {
    const char* name;
    bool brokenDescription;  // else: no package anywhere
  };
  for (const FailureCase c : {FailureCase{"broken", true}, FailureCase{"absent", false}}) {
    SCOPED_TRACE(c.name);
    Sandbox box(std::string("fail-") + c.name);
    box.InstallHost();
    if (c.brokenDescription) box.CopyPages("broken");
    Child orvex({box.Program().string()});
    const auto dialog = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(dialog.has_value()) << orvex.Stderr();
    // The caption is the program's file name; the text is also written to
    // standard error so it can be read without a screen.
    EXPECT_EQ(WindowName(*dialog), "Orvex");
    EXPECT_TRUE(orvex.StderrContains("Load preload.json failed!")) << orvex.Stderr();
    EXPECT_EQ(WindowsOfPid(orvex.Pid(), true).size(), 1u);
    EXPECT_TRUE(orvex.Running());  // waits for the user
    CloseGracefully(*dialog);
    EXPECT_EQ(orvex.WaitExit(), std::optional<int>(1));
  }
}

TEST_F(StartupTest, AHostThatCannotOfferTheBridgeDoesNotStart) {
  // Pages without the bridge would show but do nothing, so both faults stop
  // start-up with a message instead, and neither spins.
  struct BridgeFailureCase {
    const char* name;
    bool removeExtension;
    std::map<std::string, std::string> env;
    const char* message;
  };
  const BridgeFailureCase cases[] = {
      {"extension missing", true, {}, "the web extension is missing"},
      {"no random source",
       false,
       {{"LD_PRELOAD", ORVEX_NO_RANDOM_LIB}},
       "no random source for the bridge token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box("bridge-fail");
    box.InstallHost();
    box.InstallPackage("loadpage");
    if (c.removeExtension) fs::remove(box.Root() / "webext");
    Child orvex({box.Program().string()}, c.env);
    const auto dialog = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(dialog.has_value()) << orvex.Stderr();
    EXPECT_EQ(WindowName(*dialog), "Orvex");
    EXPECT_TRUE(orvex.StderrContains("The page bridge did not start: ")) << orvex.Stderr();
    EXPECT_TRUE(orvex.StderrContains(c.message)) << orvex.Stderr();
    EXPECT_EQ(WindowsOfPid(orvex.Pid(), true).size(), 1u);  // the message, no page window
    CloseGracefully(*dialog);
    EXPECT_EQ(orvex.WaitExit(), std::optional<int>(1));
  }
}

TEST_F(StartupTest, CenteredMainWindowSitsInTheMiddleOfTheWorkArea) {
  Sandbox box("centered");
  box.InstallHost();
  box.CopyPages("centered");
  Child orvex({box.Program().string()});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value());
  // _NET_WORKAREA: x, y, width, height of the first desktop.
  const std::string area = WindowProperty(RootWindowId(), "_NET_WORKAREA");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(area, m, std::regex(R"(=\s*(-?\d+),\s*(-?\d+),\s*(\d+),\s*(\d+))")))
      << area;
  const int x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
  const auto geometry = WindowGeometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, 400);
  EXPECT_EQ(geometry->height, 300);
  EXPECT_EQ(geometry->left, x + (w - 400) / 2);
  EXPECT_EQ(geometry->top, y + (h - 300) / 2);
  // The page's title may follow the window onto the screen.
  EXPECT_TRUE(WaitUntil([&] { return WindowName(*window) == "centered"; })) << WindowName(*window);
  CloseGracefully(*window);
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
}

TEST_F(StartupTest, TransparentWindowNeedsACompositor) {
  Sandbox box("transparent");
  box.InstallHost();
  box.CopyPages("transparent");
  {
    // No compositing manager runs on the test display: an opaque window and
    // the debug line that says why.
    Child orvex({box.Program().string()}, kDebugOn);
    const auto window = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(WindowGeometry(*window)->depth, 24);
    EXPECT_TRUE(orvex.StderrContains("Transparent window unavailable")) << orvex.Stderr();
    CloseGracefully(*window);
    EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
  }
  if (RunProgram({"sh", "-c", "command -v xcompmgr"}).exitCode != 0) {
    GTEST_SKIP() << "xcompmgr is not installed; the composited case is not checked";
  }
  Child compositor({"/usr/bin/xcompmgr"});
  // The compositor names the window that owns its _NET_WM_CM_S0 selection.
  ASSERT_TRUE(WaitUntil([] { return !WindowsNamed("xcompmgr").empty(); }));
  Child orvex({box.Program().string()}, kDebugOn);
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(WindowGeometry(*window)->depth, 32);
  EXPECT_FALSE(orvex.StderrContains("Transparent window unavailable"));
  CloseGracefully(*window);
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
}

TEST_F(StartupTest, AltF4ClosesAMainWindowThatDoesNotIgnoreIt) {
  Sandbox box("altf4");
  box.InstallHost();
  box.CopyPages("centered");
  Child orvex({box.Program().string()});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value());
  Activate(*window);
  RunProgram({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
}

}  // namespace
}  // namespace orvex::e2e
