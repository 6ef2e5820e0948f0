// The window calls end to end: pages in the real framework (the bridge test
// host, run from a sandbox so its resource folder is the test's) call the
// members and report; the X server and the window manager are asked what
// actually happened with xdotool, xwininfo and xprop. Another program's
// window is orvex-copydata-recv's.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "harness.h"
#include "page_host.h"

namespace orvex::e2e {
namespace {

// The fixture keeps no state between tests. Each test builds its own page host as a local, and
// where another program's window is needed, a ForeignWindow before it.
class WindowCallsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so a machine without a display
    // reports skipped tests and not failures in the first helper that needs X.
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

TEST_F(WindowCallsE2E, BothStateScalesOnANormalMinimisedMaximisedAndHiddenWindow) {
  ForeignWindow other;
  // An assertion and not an expectation, because the id is written into the page's script below as
  // F; with 0 there, each later answer would be about no window at all.
  ASSERT_NE(other.xid, 0u);
  // The page text begins with the semicolon that ends "const F = <id>". The helper to() sets a
  // state and then polls for the expected one, since the window manager carries the change out
  // later. If the state does not come, the report shows the one that did.
  PageHost page("window-states", "const F = " + std::to_string(other.xid) + R"(;
const W = GetWindowHandle();
async function to(handle, code, expected) {
  SetWindowState(handle, code);
  await until(() => GetWindowState(handle) === expected);
  return GetWindowState(handle);
}
window.addEventListener("load", async () => {
  await until(() => GetWindowState(W) === 0);
  const seen = [GetWindowState(F), GetWindowState(W), WindowState];
  seen.push(await to(F, 2, 2));   // maximised
  seen.push(await to(F, 1, 1));   // minimised
  seen.push(await to(F, 9, 2));   // restored: back to maximised
  seen.push(await to(F, 0, 0));   // restored again: normal
  seen.push(await to(F, 3, 3));   // hidden
  seen.push(await to(F, 4, 0));   // shown normally
  seen.push(await to(W, 2, 2), WindowState);
  seen.push(await to(W, 1, 1), WindowState);  // the host's own window minimises too
  report(seen);
  WindowState = 5;                // restore, through the property
  await until(() => GetWindowState(W) === 2);
  WindowState = 4;
  await until(() => WindowState === 4);
  seen.length = 0;
  seen.push(GetWindowState(W), WindowState, GetWindowState(String(W)), GetWindowState(12345),
            SetWindowState(W, "1"), GetWindowState(W));
  report(seen);
});
)");
  // The first three values are the starting point: both windows normal (0), which the WindowState
  // property calls 4. Then follow F's six steps, 2,1,2,0,3,0, and two pairs for the host's own
  // window, 2,2 and 1,1, where both scales give the same number. Only the normal state tells the
  // scales apart here.
  EXPECT_EQ(page.Report(), "[0,0,4,2,1,2,0,3,0,2,2,1,1]") << page.host->Stderr();
  // Normal again on both scales (0 and 4). A handle given as text and the unknown handle 12345
  // both answer -1. A state code given as text answers null and changes nothing, which the last 0
  // shows.
  EXPECT_EQ(page.Report(), "[0,4,-1,-1,null,0]") << page.host->Stderr();
  // The window manager agrees: the foreign window is shown and neither
  // minimised nor maximised.
  EXPECT_TRUE(IsViewable(other.xid));
  // Searching for the bare word covers the horizontal and the vertical maximised atom alike, so a
  // window left maximised in one direction fails too.
  EXPECT_EQ(WindowProperty(other.xid, "_NET_WM_STATE").find("MAXIMIZED"), std::string::npos);
}

// The window manager of this test's own display (scripts/with-display starts
// it beside the test), stopped while the object lives: what is asked of it
// waits, as it does when the window manager is busy.
class PausedWindowManager {
 public:
  // Looks through /proc for the window manager and stops the first match. Entries that are not
  // processes have no readable stat line and are passed over. When nothing matches, the object
  // stays empty and Paused() answers false.
  PausedWindowManager() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // The process name stands in parentheses and may itself hold spaces or parentheses, so the
      // first opening and the last closing one bound it. In "812 (openbox) S 790" they are at 4
      // and 12: the name is the 7 characters from 5, and the state and parent are read from 14.
      const auto open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t parent = 0;
      rest >> state >> parent;
      // The name alone is not enough: an openbox of another display, such as the desktop of
      // whoever runs the test, must not be stopped. The one started beside this test shares its
      // parent process.
      if (line.substr(open + 1, close - open - 1) == "openbox" && parent == getppid()) {
        FPid = std::stoi(entry.path().filename().string());
        // A process cannot catch or ignore SIGSTOP, so it stays stopped until the destructor sends
        // SIGCONT.
        kill(FPid, SIGSTOP);
        return;
      }
    }
  }
  // Runs on each way out of the scope, the early returns of a skip or a failed assertion included;
  // otherwise the window manager would stay stopped for the tests that follow. The check matters
  // because kill with process 0 would signal the test's whole process group.
  ~PausedWindowManager() {
    if (FPid > 0) kill(FPid, SIGCONT);
  }
  // A copy would resume the window manager at its own end, while the first object still counts on
  // it being stopped.
  PausedWindowManager(const PausedWindowManager&) = delete;
  PausedWindowManager& operator=(const PausedWindowManager&) = delete;
  bool Paused() const { return FPid > 0; }

 private:
  // Zero means that no window manager was found and nothing was stopped.
  pid_t FPid = 0;
};

// The host's own window is in the state asked for from the moment it was
// asked, while the window manager has not yet carried it out; once it has,
// the window manager's state is the answer again, and it agrees.
TEST_F(WindowCallsE2E, TheHostsOwnWindowIsAtOnceInTheStateItWasAskedFor) {
  // The page and the test take turns: the page reports "shown" and then polls for the file "go" in
  // its program folder. So no state is asked for until the test has stopped the window manager.
  PageHost page("window-asked-states", R"(
const W = GetWindowHandle();
window.addEventListener("load", async () => {
  await until(() => GetWindowState(W) === 0);
  report("shown");
  await until(() => IO("FileExists", AppPath + "go"));
  const seen = [];
  SetWindowState(W, 2); seen.push(GetWindowState(W), WindowState);
  SetWindowState(W, 1); seen.push(GetWindowState(W), WindowState);
  SetWindowState(W, 9); seen.push(GetWindowState(W));  // back as it was: maximised
  WindowState = 4; seen.push(GetWindowState(W), WindowState);
  report(seen);
  await sleep(2500);  // longer than the window manager is given to answer
  report([W, GetWindowState(W), WindowState]);
});
)");
  // The window has to reach its normal state while the window manager still runs, so this report
  // is read before the pause begins.
  ASSERT_EQ(page.Report(), "shown") << page.host->Stderr();
  {
    // The block sets how long the pause lasts. The window manager goes on at its closing brace,
    // after the first list of states was read and before the last report is.
    PausedWindowManager paused;
    if (!paused.Paused()) GTEST_SKIP() << "needs a window manager of the test's own";
    // Written only once the pause holds. The other way round, the page could make its first
    // request to a running window manager, and the test would prove nothing.
    page.box.WriteFile("go", "");
    // Read while the window manager is still stopped, so it cannot have supplied these answers.
    // Code 2 gives 2,2 and code 1 gives 1,1; restoring with 9 gives 2, the state before
    // minimising; the property set to 4 gives 0 on one scale and 4 on the other.
    EXPECT_EQ(page.Report(), "[2,2,1,1,2,0,4]") << page.host->Stderr();
  }
  // Kept in a named string because the match results hold iterators into the text they were made
  // from. The page sends this report after its 2.5 seconds of sleep, and it is the first one to
  // carry the window's handle.
  const std::string last = page.Report();
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(last, parts, std::regex(R"(\[(\d+),0,4\])"))) << last;
  const unsigned long xid = std::stoul(parts[1]);
  EXPECT_TRUE(IsViewable(xid));
  // The requests made during the pause were maximise, minimise, restore and normal. After the
  // window manager has worked through them, neither of the two earlier states may be left on the
  // window.
  EXPECT_EQ(WindowProperty(xid, "_NET_WM_STATE").find("MAXIMIZED"), std::string::npos);
  EXPECT_EQ(WindowProperty(xid, "_NET_WM_STATE").find("HIDDEN"), std::string::npos);
}

TEST_F(WindowCallsE2E, MoveResizeAndWindowRectMatchWhatTheServerReports) {
  ForeignWindow other;
  ASSERT_NE(other.xid, 0u);
  // The page takes the setter of WindowRect out of its property descriptor, because a plain
  // assignment yields the assigned value and would hide what the setter answers. After each of the
  // first three reports it waits in nextKey, so the server can be asked before the next change.
  PageHost page("window-geometry", "const F = " + std::to_string(other.xid) + R"(;
const W = GetWindowHandle();
const setRect = Object.getOwnPropertyDescriptor(window, "WindowRect").set;
window.addEventListener("load", async () => {
  report([MoveWindow(W, 50, 60, 320, 240, true), GetWindowRect(W)]);
  await nextKey();
  report([setRect.call(null, {Left: 70, Top: 80, Right: 470, Bottom: 380}), WindowRect]);
  await nextKey();
  report([APPWINDOW("Resize", {Width: -1, Height: 200}), WindowRect]);
  await nextKey();
  report([MoveWindow(F, 600, 100, 300, 200, false)]);
  await until(() => GetWindowRect(F).Left === 600 && GetWindowRect(F).Top === 100 &&
                    GetWindowRect(F).Right === 900 && GetWindowRect(F).Bottom === 300, 5000);
  report(GetWindowRect(F));
  report([MoveWindow(W, "50", 60, 320, 240, true), ResizeWindow(W, 1, 2, 3),
          MoveWindow(12345, 1, 2, 3, 4, true), GetWindowRect("x"), GetWindowRect(12345),
          setRect.call(null, 5), setRect.call(null, "x")]);
});
)");
  // MoveWindow takes a width and a height, while the rectangle holds edges: 50 + 320 = 370 and 60
  // + 240 = 300.
  EXPECT_EQ(page.Report(), R"([true,{"Left":50,"Top":60,"Right":370,"Bottom":300}])")
      << page.host->Stderr();
  const auto window = WaitForVisibleWindow(page.host->Pid());
  ASSERT_TRUE(window);
  // Polls, because the page's answer can be ahead of the server. A window whose geometry cannot be
  // read counts as not there yet.
  auto at = [&](int l, int t, int w, int h) {
    return WaitUntil([&] {
      auto g = WindowGeometry(*window);
      return g && g->left == l && g->top == t && g->width == w && g->height == h;
    });
  };
  EXPECT_TRUE(at(50, 60, 320, 240));
  page.GoOn(*window);
  // The setter takes edges, so the server should show a width of 470 - 70 = 400 and a height of
  // 380 - 80 = 300.
  EXPECT_EQ(page.Report(), R"([true,{"Left":70,"Top":80,"Right":470,"Bottom":380}])");
  EXPECT_TRUE(at(70, 80, 400, 300));
  page.GoOn(*window);
  // A width of -1 keeps the present 400, and only the height changes: the bottom edge becomes 80 +
  // 200 = 280 while the corner stays at 70,80.
  EXPECT_EQ(page.Report(), R"([true,{"Left":70,"Top":80,"Right":470,"Bottom":280}])");
  EXPECT_TRUE(at(70, 80, 400, 200));
  page.GoOn(*window);
  // For another program's window, true comes before the move is known to have happened. The page
  // therefore polls the rectangle until it matches and sends it as a separate report.
  EXPECT_EQ(page.Report(), "[true]");
  EXPECT_EQ(page.Report(), R"({"Left":600,"Top":100,"Right":900,"Bottom":300})");
  // Text for a number, four arguments to ResizeWindow and an unknown handle each answer false.
  // GetWindowRect answers null for text and for the unknown handle, and the setter refuses a
  // number and a text with false.
  EXPECT_EQ(page.Report(), "[false,false,false,null,null,false,false]") << page.host->Stderr();
}

TEST_F(WindowCallsE2E, HoldingTheButtonOnTheDragAreaMovesTheWindow) {
  // Once by SetWindowDraggabled, once by APPWINDOW "StartDrag".
  for (const std::string call :
       {"SetWindowDraggabled(GetWindowHandle(), true)", R"(APPWINDOW("StartDrag"))"}) {
    // The page text is split so that the call under test lands inside the mousedown handler. The
    // drag has to begin while the button is held, and "down" is reported only after the call has
    // returned.
    PageHost page("window-drag", R"(
document.addEventListener("DOMContentLoaded", () => {
  const bar = document.createElement("div");
  bar.style = "position:fixed;left:0;top:0;width:100%;height:40px;background:#48c";
  document.body.appendChild(bar);
  bar.addEventListener("mousedown", () => { )" +
                                     call + R"(; report("down"); });
  report("ready");
});
)");
    ASSERT_EQ(page.Report(), "ready") << page.host->Stderr();
    const auto window = WaitForVisibleWindow(page.host->Pid());
    ASSERT_TRUE(window);
    const auto before = WindowGeometry(*window);
    ASSERT_TRUE(before);
    // The bar is 40 pixels high along the top edge, so 20 down is its middle; 100 to the right
    // keeps clear of the window's corner.
    const int x = before->left + 100, y = before->top + 20;
    RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    RunProgram({"xdotool", "mousedown", "1"});
    // The pointer may move only after this report. Movement made before the drag has begun would
    // not carry the window along, and the final distance would come out short.
    ASSERT_EQ(page.Report(), "down") << call;
    // Ten steps of 15 by 10 pixels add up to the 150 by 100 expected below. Changing the steps
    // means changing that sum as well.
    for (int step = 1; step <= 10; ++step) {
      RunProgram(
          {"xdotool", "mousemove", std::to_string(x + step * 15), std::to_string(y + step * 10)});
      // Gives the window time to follow, so the pointer makes a real path and not one jump.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The button is released before the position is judged. Left down, it would also spoil the
    // second round of the loop, which needs a fresh press.
    RunProgram({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(WaitUntil([&] {
      auto g = WindowGeometry(*window);
      return g && g->left == before->left + 150 && g->top == before->top + 100;
    })) << call
        << "\n"
        << page.host->Stderr();
  }
}

TEST_F(WindowCallsE2E, OpenWindowDefaultsRelativeAddressesHiddenWindowsAndClosing) {
  // The opener pauses twice in nextKey so that the test can look at the windows in between. The
  // two other pages lie in the resource folder under the relative names the script opens, and each
  // reports its own handle, which can be compared with the one the opener was given.
  PageHost page(
      "window-open", R"(
window.addEventListener("load", async () => {
  report(["main", GetWindowHandle()]);
  const second = APPWINDOW("OpenWindow", "second.html");
  report(["opened", second]);
  await until(() => GetWindowState(second) === 0);
  const rect = GetWindowRect(second);
  report([rect.Right - rect.Left, rect.Bottom - rect.Top]);
  await nextKey();
  const hidden = APPWINDOW("OpenWindow", "hidden.html",
                           {Left: 10, Top: 20, Right: 310, Bottom: 220}, false, false, false);
  report([GetWindowState(hidden), GetWindowRect(hidden),
          APPWINDOW("OpenWindow"), APPWINDOW("OpenWindow", "")]);
  await nextKey();
  report(["close answered", APPWINDOW("CloseWindow", second)]);
  await until(() => APPWINDOW("IsWindow", second) === 0);
  report(["closed", APPWINDOW("IsWindow", second), APPWINDOW("IsWindow", GetWindowHandle()),
          APPWINDOW("IsWindow", hidden)]);
});
)",
      {{"resource/second.html", std::string(kPageHelpers) + R"(<title>second</title><script>
window.addEventListener("load", () => report("second " + WindowHandle));
</script>)"},
       {"resource/hidden.html", std::string(kPageHelpers) + R"(<script>
window.addEventListener("load", () => report("hidden " + WindowHandle));
</script>)"}});
  std::smatch m;
  // Read on its own, before the sorting below: the page sends it before it opens a window, so no
  // other page can come first.
  const std::string first = page.Report();
  ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(\["main",(\d+)\])"))) << first;
  const unsigned long main = std::stoul(m[1]);
  // The new window's page and the opener report in either order.
  std::vector<std::string> reports{page.Report(), page.Report(), page.Report()};
  // Sorting makes the order certain: "[" comes before "s", and after the bracket a quotation mark
  // comes before the digit 8.
  std::sort(reports.begin(), reports.end());  // ["opened",N], [800,600], second ...
  ASSERT_TRUE(std::regex_match(reports[0], m, std::regex(R"(\["opened",(\d+)\])"))) << reports[0];
  const unsigned long second = std::stoul(m[1]);
  EXPECT_EQ(reports[1], "[800,600]");
  EXPECT_EQ(reports[2], "second " + std::to_string(second));
  // Centred on the screen (openbox leaves the whole screen as work area).
  const auto screen = ScreenSize();
  const auto g = WindowGeometry(second);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 800);
  EXPECT_EQ(g->height, 600);
  EXPECT_EQ(g->left, (screen.first - 800) / 2);
  EXPECT_EQ(g->top, (screen.second - 600) / 2);
  // It is the main page that waits in nextKey, so the key goes to its window and not to the new
  // one lying over it.
  page.GoOn(main);
  // The hidden window's page loads and runs all the same.
  reports = {page.Report(), page.Report()};
  std::sort(reports.begin(), reports.end());
  // State 3 is hidden, and the rectangle is the one passed in although the window was not shown.
  // The two nulls are "OpenWindow" without an address and with an empty one.
  EXPECT_EQ(reports[0], R"([3,{"Left":10,"Top":20,"Right":310,"Bottom":220},null,null])");
  EXPECT_EQ(reports[1].rfind("hidden ", 0), 0u) << reports[1];
  // The expectation above does not stop the test, so the prefix is checked again: std::stoul
  // throws when the text does not begin with a number.
  if (reports[1].rfind("hidden ", 0) == 0) {
    EXPECT_FALSE(IsViewable(std::stoul(reports[1].substr(7))));
  }
  page.GoOn(main);
  EXPECT_EQ(page.Report(), R"(["close answered",null])");
  // The close is answered before the window is gone, which is why the page polls first. The closed
  // window then gives 0, while the main window and the hidden one, which nobody sees, still give
  // 1.
  EXPECT_EQ(page.Report(), R"(["closed",0,1,1])");
  EXPECT_TRUE(page.host->Running());
}

// The program's windows have a limit, a setting (here 3, the main window
// included): beyond it "OpenWindow" answers null with a trace and opens
// nothing, where a page once opened windows until the X server and the host
// gave out. A window closed makes room again.
TEST_F(WindowCallsE2E, OpenWindowStopsAtTheWindowLimit) {
  // With the main window counted, a and b fill the limit of 3, so c and d are refused. Closing a
  // leaves one place: e takes it and the next call is refused. The page waits until a is really
  // gone, since the place is not counted on before then.
  PageHost page("window-limit", R"(
window.addEventListener("load", async () => {
  const open = () => APPWINDOW("OpenWindow", "small.html", {Left: 0, Top: 0, Right: 120, Bottom: 90});
  const a = open(), b = open(), c = open(), d = open();
  report([a > 0, b > 0, c, d]);
  APPWINDOW("CloseWindow", a);
  await until(() => APPWINDOW("IsWindow", a) === 0);
  const e = open();
  report([e > 0, open(), APPWINDOW("IsWindow", b), APPWINDOW("IsWindow", e)]);
});
)",
                {{"resource/small.html", "<title>small</title><p>small"}},
                {{"ORVEX_WINDOW_LIMIT", "3"}, {"isDebug", "1"}});
  EXPECT_EQ(page.Report(), "[true,true,null,null]") << page.host->Stderr();
  EXPECT_EQ(page.Report(), "[true,null,1,1]") << page.host->Stderr();
  // One trace for each refusal: c, d and the call after e. The debug setting passed to the host
  // above is on for the sake of these traces.
  EXPECT_EQ(page.host->StderrCount(
                "Error!OpenWindow,Exception:the program has 3 windows open, its limit of 3"),
            3u);
  // Two windows of the page, b and e, and no third one later.
  EXPECT_TRUE(WaitUntil([] { return WindowsNamed("small", NameMatch::Exact, true).size() == 2; }));
  EXPECT_TRUE(page.host->Running());
}

TEST_F(WindowCallsE2E, OpenWindowMakesATransparentWindowWhenAskedTo) {
  if (RunProgram({"sh", "-c", "command -v xcompmgr"}).exitCode != 0)
    GTEST_SKIP() << "xcompmgr is not installed";
  // An RGBA window needs a compositing manager to be shown as such.
  Child compositor({"/usr/bin/xcompmgr"});
  // The compositing manager has to be up before the page opens its windows, so its own window is
  // waited for; starting the process alone does not show that it is ready.
  ASSERT_TRUE(WaitUntil([] { return !WindowsNamed("xcompmgr").empty(); }));
  // The two calls differ only in their last argument, so a difference in depth can come from
  // nothing else.
  PageHost page("window-open-transparent", R"(
window.addEventListener("load", () => {
  const rect = {Left: 0, Top: 320, Right: 200, Bottom: 420};
  report([APPWINDOW("OpenWindow", "clear.html", rect, false, true, true),
          APPWINDOW("OpenWindow", "clear.html", rect, false, true, false)]);
});
)",
                {{"resource/clear.html", "<body style=\"background:transparent\"></body>"}});
  std::smatch m;
  const std::string handles = page.Report();
  ASSERT_TRUE(std::regex_match(handles, m, std::regex(R"(\[(\d+),(\d+)\])"))) << handles;
  const unsigned long transparent = std::stoul(m[1]), opaque = std::stoul(m[2]);
  // An assertion, because the geometries below are dereferenced without a check and a window that
  // is not there would have none.
  ASSERT_TRUE(WaitUntil([&] { return IsViewable(transparent) && IsViewable(opaque); }));
  // 32 bits are 24 of colour and 8 of alpha. The other window keeps the 24 of an ordinary visual,
  // which supposes that the test's screen has that depth.
  EXPECT_EQ(WindowGeometry(transparent)->depth, 32);
  EXPECT_EQ(WindowGeometry(opaque)->depth, 24);
}

TEST_F(WindowCallsE2E, APackagedPageOpensAnotherPageOfItsPackage) {
  // The real host on a package: the relative address goes through the
  // package scheme; the opened page shows its handle in its caption.
  Sandbox box("window-open-package");
  box.WriteFile("app/preload.json", R"({
  "version": "1.0.0.0",
  "MainWindow": { "url": "./web/index.html", "Left": 0, "Top": 0, "Width": 300, "Height": 200, "Title": "opener" }
})");
  // This host is not the test host, so the page hands its results over in its title: the new
  // handle, then the answers for the two missing pages as JSON.
  box.WriteFile("app/web/index.html", R"(<!doctype html><script>
window.addEventListener("load", () => {
  // A page that is not there opens no window that would show nothing.
  const missing = [APPWINDOW("OpenWindow", "app.pkg/web/missing.html"),
                   APPWINDOW("OpenWindow", "app.pkg/web/missing.html", {Left: 0, Top: 0, Right: 90,
                             Bottom: 90}, false, false, true)];
  document.title = "opened " + APPWINDOW("OpenWindow", "app.pkg/web/second.html") + " " +
                   JSON.stringify(missing);
});
</script>)");
  box.WriteFile("app/web/second.html", R"(<!doctype html><script>
window.addEventListener("load", () => { document.title = "second " + WindowHandle; });
</script>)");
  // The package is built into the resource folder before the host starts, and a failed build ends
  // the test here, where the cause is plain.
  ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "build", (box.Root() / "app").string(),
                        (box.Resource() / "app.pkg").string()})
                .exitCode,
            0);
  box.InstallHost();
  Child orvex({box.Program().string()});
  // The opened window may be mapped before the main one (which waits for
  // its document), so the main window is the one whose caption says so.
  std::string caption;
  ASSERT_TRUE(WaitUntil([&] {
    for (unsigned long w : WindowsOfPid(orvex.Pid(), true)) {
      caption = WindowName(w);
      if (caption.rfind("opened ", 0) == 0) return true;
    }
    return false;
  })) << orvex.Stderr();
  // The caption reads "opened <handle> [null,null]". The handle starts at 7, after "opened ", and
  // runs to the next space; with that space at 15 it is 8 characters long.
  const std::string handle = caption.substr(7, caption.find(' ', 7) - 7);
  EXPECT_EQ(caption, "opened " + handle + " [null,null]");
  EXPECT_TRUE(WaitUntil([&] { return WindowName(std::stoul(handle)) == "second " + handle; }))
      << orvex.Stderr();
  // The main window and the second page's. A window left over from a missing page would make it
  // three or more.
  EXPECT_EQ(WindowsOfPid(orvex.Pid(), true).size(), 2u);
}

TEST_F(WindowCallsE2E, BringToTopActivatesAnotherProgramsWindowAndOurOwn) {
  ForeignWindow other;
  ASSERT_NE(other.xid, 0u);
  PageHost page("window-top", "const F = " + std::to_string(other.xid) + R"(;
window.addEventListener("load", async () => {
  await until(() => document.hasFocus());
  report("focused");
  report([APPWINDOW("BringToTop", F)]);
  await until(() => !document.hasFocus());
  report("lost focus");
  await sleep(300);
  APPWINDOW("BringToTop");
  await until(() => document.hasFocus());
  report("focused again " + document.hasFocus());
});
)");
  ASSERT_EQ(page.Report(), "focused") << page.host->Stderr();
  const auto own = WaitForVisibleWindow(page.host->Pid());
  ASSERT_TRUE(own);
  EXPECT_EQ(page.Report(), "[null]");
  auto active = [] { return RunProgram({"xdotool", "getactivewindow"}).out; };
  // The program prints the id with a line break, so one is added here. After losing focus the page
  // waits 300 ms before it takes it back, which leaves this poll time to see the other window
  // active.
  EXPECT_TRUE(WaitUntil([&] { return active() == std::to_string(other.xid) + "\n"; }));
  EXPECT_EQ(page.Report(), "lost focus");
  EXPECT_EQ(page.Report(), "focused again true");
  // "BringToTop" without a handle means the page's own window. Its focus has been reported by now,
  // so a single look is enough.
  EXPECT_EQ(active(), std::to_string(*own) + "\n");
}

TEST_F(WindowCallsE2E, CloseWindowAndIsWindowOfAnotherProgramsWindow) {
  ForeignWindow other;
  ASSERT_NE(other.xid, 0u);
  PageHost page("window-close", "const F = " + std::to_string(other.xid) + R"(;
window.addEventListener("load", async () => {
  report([APPWINDOW("IsWindow", F), APPWINDOW("IsWindow", 12345), APPWINDOW("CloseWindow", F)]);
  await until(() => APPWINDOW("IsWindow", F) === 0);
  report([APPWINDOW("IsWindow", F), APPWINDOW("CloseWindow", F)]);
});
)");
  EXPECT_EQ(page.Report(), "[1,0,null]");
  // Closing a window that is already gone answers null, just as closing a living one does; only
  // "IsWindow" tells the two apart.
  EXPECT_EQ(page.Report(), "[0,null]");
  EXPECT_TRUE(other.program.WaitExit().has_value());  // it closed as with its close button
}

TEST_F(WindowCallsE2E, TransparencySetsTheWindowOpacity) {
  PageHost page("window-opacity", R"(
const setT = Object.getOwnPropertyDescriptor(window, "Transparency").set;
window.addEventListener("load", async () => {
  for (const v of [51, 300, 255, -1, "51"]) {
    report([v, setT.call(null, v)]);
    await nextKey();
  }
});
)");
  const auto window = WaitForVisibleWindow(page.host->Pid());
  ASSERT_TRUE(window);
  // Reads the number after the equals sign. A window without the property gives no such number and
  // counts as opaque.
  auto opacity = [&] {
    const std::string out = WindowProperty(*window, "_NET_WM_WINDOW_OPACITY");
    std::smatch m;
    return std::regex_search(out, m, std::regex(R"(= (\d+))")) ? m[1].str() : "opaque";
  };
  // The property holds the opacity as a share of 4294967295, while the page gives transparency
  // from 0 to 255: 51 leaves 204/255, or 0.8, which is 3435973836. Values outside the range answer
  // true and make the window opaque. Their order matters: 300 follows 51 and -1 follows 255, so
  // each has to undo a visible change. The refused text leaves the window as it was.
  struct Step {
    const char* report;
    const char* opacity;
  } steps[] = {{"[51,true]", "3435973836"},
               {"[300,true]", "opaque"},
               {"[255,true]", "0"},
               {"[-1,true]", "opaque"},
               {R"(["51",false])", "opaque"}};
  for (const Step& s : steps) {
    EXPECT_EQ(page.Report(), s.report);
    EXPECT_TRUE(WaitUntil([&] { return opacity() == s.opacity; })) << s.report << " " << opacity();
    page.GoOn(*window);
  }
}

TEST_F(WindowCallsE2E, DialogsAreAnsweredByKeysWhileOtherWindowsGoOn) {
  // Each dialog holds its page's script until it is answered, so the test has to answer them in
  // the order written here. The second after opening the ticker gives that page time to load
  // before the first dialog appears.
  PageHost page("window-dialogs", R"(
window.addEventListener("load", async () => {
  const ticker = APPWINDOW("OpenWindow", "ticker.html", {Left: 0, Top: 400, Right: 200, Bottom: 500},
                           false);
  await sleep(1000);
  report("ready");
  report(["alert", alert("hello", "Box A", "ignored")]);
  report(["confirm", confirm("sure?")]);
  report(["confirm", confirm("really?", "Box C")]);
  report(["prompt", prompt("name?", "abc", "Box P")]);
  report(["prompt", prompt("name?", "abc", "Box Q")]);
});
)",
                {{"resource/ticker.html", R"(<title>tick</title><script>
let n = 0; setInterval(() => { document.title = "tick " + (++n); }, 100);
</script>)"}});
  ASSERT_EQ(page.Report(), "ready") << page.host->Stderr();
  // Gives the id of the visible window with exactly this caption, or an empty text if none
  // appeared in time; the callers check for that.
  auto dialog = [&](const std::string& title) {
    std::vector<unsigned long> ids;
    WaitUntil([&] { return !(ids = WindowsNamed(title, NameMatch::Exact, true)).empty(); });
    return ids.empty() ? std::string() : std::to_string(ids.front());
  };
  // A failed assertion in here leaves only this helper, not the test. The report read after the
  // call then shows the failure as well.
  auto keys = [&](const std::string& title, std::vector<std::string> sequence) {
    const std::string id = dialog(title);
    ASSERT_FALSE(id.empty()) << title;
    // Keys go where the input focus is; typed once it is in the dialog, they
    // reach the dialog after its focus change.
    ASSERT_TRUE(WaitUntil([&] { return HasInputFocus(std::stoul(id)); })) << title;
    for (const auto& k : sequence) {
      // An entry beginning with "type:" is typed as text, so "type:xyz" types xyz; another entry
      // is the name of a key or a combination.
      if (k.rfind("type:", 0) == 0) {
        RunProgram({"xdotool", "type", k.substr(5)});
      } else {
        RunProgram({"xdotool", "key", k});
      }
    }
  };
  // While the alert waits, the other window's page still ticks.
  const std::string id = dialog("Box A");
  ASSERT_FALSE(id.empty());
  std::vector<unsigned long> tickers;
  ASSERT_TRUE(
      WaitUntil([&] { return !(tickers = WindowsNamed("tick ", NameMatch::Prefix)).empty(); }));
  const unsigned long ticker = tickers.front();
  // The title counts up every 100 ms, so one that differs from this shows that the page's timer
  // runs while the alert is still open.
  const std::string first = WindowName(ticker);
  EXPECT_TRUE(WaitUntil([&] { return WindowName(ticker) != first; }));
  EXPECT_NE(WindowProperty(std::stoul(id), "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
            std::string::npos);
  EXPECT_NE(WindowProperty(std::stoul(id), "WM_TRANSIENT_FOR").find("window id"),
            std::string::npos);
  keys("Box A", {"Return"});
  EXPECT_EQ(page.Report(), R"(["alert",null])");
  keys("\xe6\x8f\x90\xe7\xa4\xba", {"Return"});  // the default caption; Yes is the default
  EXPECT_EQ(page.Report(), R"(["confirm",true])");
  keys("Box C", {"Escape"});
  EXPECT_EQ(page.Report(), R"(["confirm",false])");
  // The field starts with "abc". Selecting all of it first lets the typed text replace it; the
  // answer is then "xyz" alone.
  keys("Box P", {"ctrl+a", "type:xyz", "Return"});
  EXPECT_EQ(page.Report(), R"(["prompt","xyz"])");
  keys("Box Q", {"Escape"});  // cancelled: the empty text, not the default
  EXPECT_EQ(page.Report(), R"(["prompt",""])");
}

TEST_F(WindowCallsE2E, QuitAnswersAndTheProgramEndsFromItsLoop) {
  PageHost page("window-quit", R"(
window.addEventListener("load", () => {
  report(AppPath);
  Quit();
  while (true) {}  // the page never goes on; the host ends from its loop anyway
});
)",
                {}, {{"isDebug", "1"}});
  EXPECT_EQ(page.Report(), page.box.Root().string() + "/");
  // Exit code 0 although the page's script is still in its endless loop: the end of the program
  // does not depend on the script returning.
  EXPECT_EQ(page.host->WaitExit(), 0);
  EXPECT_TRUE(page.host->StderrContains("JSCALL_Quit"));
}

}  // namespace
}  // namespace orvex::e2e
