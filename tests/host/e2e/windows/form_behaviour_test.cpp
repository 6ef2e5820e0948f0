// The window layer driven by orvex-form-driver: the window list and the loop,
// show modes, geometry, bottom-most pinning, the Alt+F4 rule, notices, the
// time-change notice, copy-data from another process, activation reports,
// posted callbacks and a web process that dies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"

namespace orvex::e2e {
namespace {

std::string PlainPage(const char* file = "index.html") {
  return (TestPages("plain") / file).string();
}

class FormDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    driver_ = std::make_unique<Child>(std::vector<std::string>{ORVEX_FORM_DRIVER_EXE},
                                      std::map<std::string, std::string>{{"isDebug", "1"}});
    ASSERT_EQ(driver_->ReadLine(), std::optional<std::string>("ready"));
  }

  // Opens a window and answers its X11 id.
  unsigned long Open(int type, int show, bool center, int l, int t, int w, int h,
                     const std::string& address) {
    const std::string answer =
        Ask("open " + std::to_string(type) + " " + std::to_string(show) + " " +
            (center ? "1 " : "0 ") + std::to_string(l) + " " + std::to_string(t) + " " +
            std::to_string(w) + " " + std::to_string(h) + " " + address);
    EXPECT_EQ(answer.rfind("xid ", 0), 0u) << answer;
    return answer.rfind("xid ", 0) == 0 ? std::stoul(answer.substr(4)) : 0;
  }
  unsigned long OpenShown(const std::string& address, int l = 100, int t = 100) {
    return Open(0, 1, false, l, t, 320, 240, address);
  }
  std::string Ask(const std::string& line) { return driver_->Ask(line); }
  std::string Caption(unsigned long xid) { return Ask("caption " + std::to_string(xid)); }
  bool WaitForCaption(unsigned long xid, const std::string& caption) {
    return WaitUntil([&] { return Caption(xid) == "caption " + caption; });
  }
  void CloseByWindowManager(unsigned long xid) {
    RunProgram({"wmctrl", "-i", "-c", std::to_string(xid)});
  }
  bool WindowGone(unsigned long xid) {
    return WaitUntil([&] { return !WindowGeometry(xid).has_value(); });
  }

  std::unique_ptr<Child> driver_;
};

TEST_F(FormDriverTest, WindowListAndTheLoopFollowTheMainWindow) {
  const unsigned long first = OpenShown(PlainPage());
  const unsigned long second = OpenShown(PlainPage("second.html"), 200, 200);
  const unsigned long third = OpenShown(PlainPage("second.html"), 300, 300);
  const std::string ids =
      std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(third);
  EXPECT_EQ(Ask("count"), "count 3");
  EXPECT_EQ(Ask("main"), "main " + std::to_string(first));
  EXPECT_EQ(Ask("list"), "list " + ids + " calls 3");
  EXPECT_EQ(Ask("enum-stop"), "enum-stop " + std::to_string(first) + " calls 1");
  EXPECT_EQ(Ask("find " + std::to_string(second)), "found");
  EXPECT_EQ(Ask("find 12345"), "none");

  // A secondary window closed by the window manager leaves the loop running.
  CloseByWindowManager(second);
  EXPECT_TRUE(WaitUntil([&] { return Ask("count") == "count 2"; }));
  EXPECT_EQ(Ask("find " + std::to_string(second)), "none");
  EXPECT_EQ(Ask("list"),
            "list " + std::to_string(first) + " " + std::to_string(third) + " calls 2");

  // Closing the main window ends the loop although another window is open.
  CloseByWindowManager(first);
  EXPECT_TRUE(driver_->WaitForLineStartingWith("loop ended").has_value());
  EXPECT_EQ(driver_->WaitExit(), std::optional<int>(0));
}

TEST_F(FormDriverTest, AWindowOpenedBeforeTheLoopNoticesKeepsItRunning) {
  const unsigned long first = OpenShown(PlainPage());
  // The main window closes and another opens in the same turn of the loop.
  const std::string opened =
      Ask("reopen " + std::to_string(first) + " " + PlainPage("second.html"));
  ASSERT_EQ(opened.rfind("xid ", 0), 0u) << opened;
  EXPECT_EQ(Ask("count"), "count 1");
  EXPECT_TRUE(driver_->Running());
  // The new window is the only one, so it is the main window now.
  EXPECT_EQ(Ask("main"), "main " + opened.substr(4));
  CloseByWindowManager(std::stoul(opened.substr(4)));
  EXPECT_TRUE(driver_->WaitForLineStartingWith("loop ended").has_value());
}

TEST_F(FormDriverTest, ShowModesAndTheCaptionFollowingTheTitle) {
  const unsigned long main = OpenShown(PlainPage());
  EXPECT_TRUE(WaitForCaption(main, "plain"));
  EXPECT_TRUE(IsViewable(main));
  EXPECT_EQ(WindowName(main), "plain");

  // Hidden: loads (the caption follows its title) but is never mapped.
  const unsigned long hidden = Open(0, 0, false, 10, 10, 200, 100, PlainPage("second.html"));
  EXPECT_TRUE(WaitForCaption(hidden, "second"));
  EXPECT_FALSE(IsViewable(hidden));

  // Shown when ready: a loopback server holds the page; the window waits.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  listen(server, 4);
  // The next request made to the server, answered with `body` unless empty
  // (then held open, unanswered); -1 when none comes in time.
  auto serveNext = [&](const std::string& body) {
    pollfd waiting{server, POLLIN, 0};
    if (poll(&waiting, 1, 20000) != 1) return -1;
    const int client = accept(server, nullptr, nullptr);
    char request[2048];
    if (client < 0 || read(client, request, sizeof request) <= 0) return -1;
    if (body.empty()) return client;
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body;
    const bool sent =
        write(client, response.data(), response.size()) == static_cast<ssize_t>(response.size());
    close(client);
    return sent ? 0 : -1;
  };
  const std::string origin = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const std::string url = origin + "/ready.html";
  const unsigned long onReady = Open(0, 2, false, 30, 30, 200, 100, url);
  pollfd incoming{server, POLLIN, 0};
  ASSERT_EQ(poll(&incoming, 1, 20000), 1);
  EXPECT_FALSE(IsViewable(onReady));  // the document is not ready yet
  // Ready means the main document, not every frame: an embedded page whose
  // server never answers must not keep the window hidden.
  ASSERT_EQ(serveNext("<html><head><title>ready</title></head><body>ready"
                      "<iframe src=\"/never.html\"></iframe></body></html>"),
            0);
  const int heldFrame = serveNext("");
  ASSERT_GE(heldFrame, 0);
  EXPECT_TRUE(WaitUntil([&] { return IsViewable(onReady); }));
  EXPECT_TRUE(WaitForCaption(onReady, "ready"));
  EXPECT_TRUE(driver_->StderrContains("Load[3] : " + url));

  // Every later main document shows the window again.
  EXPECT_EQ(Ask("hide " + std::to_string(onReady)), "ok");
  EXPECT_TRUE(WaitUntil([&] { return !IsViewable(onReady); }));
  EXPECT_EQ(Ask("eval " + std::to_string(onReady) + " location.href = '/again.html'"), "ok");
  ASSERT_EQ(serveNext("<html><head><title>again</title></head><body>again</body></html>"), 0);
  EXPECT_TRUE(WaitForCaption(onReady, "again"));
  EXPECT_TRUE(WaitUntil([&] { return IsViewable(onReady); }));
  close(heldFrame);
  close(server);
}

TEST_F(FormDriverTest, EachLoadBranchReachesItsPage) {
  struct BranchCase {
    std::string address, caption, debugLine;
  };
  const std::string file = "file://" + PlainPage("second.html");
  const BranchCase cases[] = {
      {PlainPage(), "plain", "Load[2] : " + PlainPage()},
      {file, "second", "Load[3] : " + file},
      {"<title>markup</title><p>inline</p>", "markup", "Load[4] : <title>markup</title>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const unsigned long window = OpenShown(c.address);
    EXPECT_TRUE(WaitForCaption(window, c.caption));
    EXPECT_TRUE(driver_->StderrContains(c.debugLine));
  }
}

TEST_F(FormDriverTest, GeometryIsReadAndSetInScreenPixels) {
  const unsigned long main = OpenShown(PlainPage(), 120, 140);
  EXPECT_TRUE(WaitUntil([&] { return IsViewable(main); }));
  EXPECT_EQ(Ask("rect " + std::to_string(main)), "rect 120 140 320 240");
  auto geometry = WindowGeometry(main);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->left, 120);
  EXPECT_EQ(geometry->top, 140);
  EXPECT_EQ(geometry->width, 320);
  EXPECT_EQ(geometry->height, 240);

  // A set is seen by the getters at once and by the X server soon after.
  EXPECT_EQ(Ask("set-rect " + std::to_string(main) + " 300 200 500 260"), "ok");
  EXPECT_EQ(Ask("rect " + std::to_string(main)), "rect 300 200 500 260");
  EXPECT_TRUE(WaitUntil([&] {
    geometry = WindowGeometry(main);
    return geometry && geometry->left == 300 && geometry->top == 200 && geometry->width == 500 &&
           geometry->height == 260;
  }));

  EXPECT_EQ(Ask("center " + std::to_string(main)), "ok");
  const std::pair<int, int> screen = ScreenSize();
  const int screenWidth = screen.first, screenHeight = screen.second;
  EXPECT_TRUE(WaitUntil([&] {
    geometry = WindowGeometry(main);
    return geometry && geometry->left == (screenWidth - 500) / 2 &&
           geometry->top == (screenHeight - 260) / 2;
  })) << geometry->left
      << "," << geometry->top;
}

TEST_F(FormDriverTest, AControlIsAViewInsideItsParentWindow) {
  const unsigned long main = OpenShown(PlainPage());
  EXPECT_TRUE(WaitUntil([&] { return IsViewable(main); }));
  const std::string answer =
      Ask("control " + std::to_string(main) + " 10 20 150 100 " + PlainPage("second.html"));
  ASSERT_EQ(answer.rfind("xid ", 0), 0u) << answer;
  const unsigned long control = std::stoul(answer.substr(4));
  EXPECT_NE(control, main);
  EXPECT_EQ(Ask("count"), "count 2");
  EXPECT_EQ(Ask("rect " + std::to_string(control)), "rect 10 20 150 100");
  // Its own X window sits inside the parent: no second toplevel shows.
  EXPECT_TRUE(WaitForCaption(control, "second"));
  EXPECT_EQ(WindowsOfPid(driver_->Pid(), true).size(), 1u);
  EXPECT_EQ(Ask("close " + std::to_string(control)), "ok");
  EXPECT_EQ(Ask("count"), "count 1");
  EXPECT_TRUE(driver_->Running());
}

TEST_F(FormDriverTest, BottomMostPinsTheWindowBelowOthers) {
  const unsigned long main = OpenShown(PlainPage());
  EXPECT_TRUE(WaitUntil([&] { return IsViewable(main); }));
  EXPECT_EQ(Ask("bottommost " + std::to_string(main) + " 1"), "ok");
  EXPECT_TRUE(WaitUntil([&] {
    return WindowProperty(main, "_NET_WM_STATE").find("_NET_WM_STATE_BELOW") != std::string::npos;
  }));
  EXPECT_EQ(Ask("bottommost " + std::to_string(main) + " 0"), "ok");
  EXPECT_TRUE(WaitUntil([&] {
    return WindowProperty(main, "_NET_WM_STATE").find("_NET_WM_STATE_BELOW") == std::string::npos;
  }));
}

// Every Alt press a window is given writes "VK_MENU keydown.", one line a
// press (its release writes nothing).
TEST_F(FormDriverTest, AnAltPressIsTraced) {
  const unsigned long main = OpenShown(PlainPage());
  EXPECT_TRUE(WaitUntil([&] { return IsViewable(main); }));
  Activate(main);
  EXPECT_TRUE(WaitUntil([&] {
    return RunProgram({"xdotool", "getwindowfocus"}).out.find(std::to_string(main)) == 0;
  }));
  const size_t before = driver_->StderrCount("VK_MENU keydown.");
  RunProgram({"xdotool", "key", "alt", "key", "b", "key", "alt"});
  EXPECT_TRUE(WaitUntil([&] { return driver_->StderrCount("VK_MENU keydown.") >= before + 2; }));
  RunProgram({"xdotool", "key", "shift"});
  Ask("count");
  EXPECT_EQ(driver_->StderrCount("VK_MENU keydown."), before + 2);
}

TEST_F(FormDriverTest, AltF4IsRefusedOnlyWhenTheWindowIgnoresIt) {
  const unsigned long main = OpenShown(PlainPage());
  struct ShortcutCase {
    const char* name;
    bool ignore;
    bool tap;  // pressed and released at once, before the close request arrives
  };
  const ShortcutCase cases[] = {
      {"held, ignoring", true, false},
      {"tapped, ignoring", true, true},
      {"held, not ignoring", false, false},
      {"tapped, not ignoring", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned long window = OpenShown(PlainPage("second.html"), 400, 300);
    EXPECT_TRUE(WaitUntil([&] { return IsViewable(window); }));
    EXPECT_EQ(Ask("ignore-close " + std::to_string(window) + (c.ignore ? " 1" : " 0")), "ok");
    Activate(window);
    // The keys must reach this window: the window manager closes the window it
    // thinks active, which may hold the focus a moment before the X server
    // gives it the keyboard. Both must name it, and still do a moment later:
    // under load the window manager may yet hand the focus back to the main
    // window for the window the case before closed.
    const auto holdsFocus = [&] {
      const std::string id = std::to_string(window);
      return RunProgram({"xdotool", "getwindowfocus"}).out.find(id) == 0 &&
             RunProgram({"xdotool", "getactivewindow"}).out.find(id) == 0;
    };
    EXPECT_TRUE(WaitUntil(holdsFocus));
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(WaitUntil(holdsFocus));
    const size_t refusals = driver_->StderrCount("ALT_F4_CLOSE_TIMEOUT");
    RunProgram(c.tap ? std::vector<std::string>{"xdotool", "keydown", "--delay", "0", "alt+F4",
                                                "keyup", "--delay", "0", "F4", "alt"}
                     : std::vector<std::string>{"xdotool", "keydown", "alt+F4"});
    if (c.ignore) {
      EXPECT_TRUE(
          WaitUntil([&] { return driver_->StderrCount("ALT_F4_CLOSE_TIMEOUT") > refusals; }));
    } else {
      EXPECT_TRUE(WindowGone(window));
    }
    if (!c.tap) RunProgram({"xdotool", "keyup", "F4", "alt"});
    if (c.ignore) {
      EXPECT_EQ(Ask("find " + std::to_string(window)), "found");
      // Any other close still closes it, also right after the shortcut.
      CloseByWindowManager(window);
      EXPECT_TRUE(WindowGone(window));
    }
    EXPECT_EQ(Ask("find " + std::to_string(window)), "none");
    // The focus goes back to the main window before the next case opens one.
    WaitUntil(
        [&] {
          return RunProgram({"xdotool", "getactivewindow"}).out.find(std::to_string(main)) == 0;
        },
        std::chrono::seconds(2));
  }
  EXPECT_EQ(Ask("count"), "count 1");
  EXPECT_EQ(Ask("find " + std::to_string(main)), "found");
}

TEST_F(FormDriverTest, NoticesReachTheRegisteredReceiverOnly) {
  const unsigned long main = OpenShown(PlainPage());
  const unsigned long second = OpenShown(PlainPage("second.html"), 300, 300);
  EXPECT_TRUE(WaitForCaption(main, "plain"));
  EXPECT_TRUE(WaitForCaption(second, "second"));
  Ask("notify " + std::to_string(second) + R"( {"dropped":true})");
  EXPECT_TRUE(driver_->StderrContains(R"(CallNotifyer :  , data : {"dropped":true})"));

  Ask("receiver " + std::to_string(main) + " onNotice");
  Ask("notify " + std::to_string(main) + R"( {"a":1,"b":"x"})");
  EXPECT_TRUE(WaitForCaption(main, R"(notice {"a":1,"b":"x"})"));
  EXPECT_EQ(Caption(second), "caption second");

  // A clock change (here set to what it already is) reaches every receiver
  // of a window, and no control view: the change is told to top-level
  // windows only, as the system tells it.
  // Only a process with CAP_SYS_TIME may set the clock, and no namespace
  // gives a private wall clock, so elsewhere than as root this part cannot run.
  if (geteuid() != 0) GTEST_SKIP() << "setting the wall clock needs root (CAP_SYS_TIME)";
  Ask("receiver " + std::to_string(second) + " onNotice");
  const std::string answer =
      Ask("control " + std::to_string(main) + " 10 20 150 100 " + PlainPage("third.html"));
  ASSERT_EQ(answer.rfind("xid ", 0), 0u) << answer;
  const unsigned long control = std::stoul(answer.substr(4));
  EXPECT_TRUE(WaitForCaption(control, "third"));
  Ask("receiver " + std::to_string(control) + " onNotice");
  ASSERT_EQ(RunProgram({"sh", "-c", "date -s \"@$(date +%s.%N)\" >/dev/null"}).exitCode, 0);
  EXPECT_TRUE(WaitForCaption(main, R"(notice {"method":"OnSystemTimeChanged"})"));
  EXPECT_TRUE(WaitForCaption(second, R"(notice {"method":"OnSystemTimeChanged"})"));
  // Both windows were told in one walk over the windows; the control was not.
  EXPECT_EQ(driver_->StderrCount(R"(data : {"method":"OnSystemTimeChanged"})"), 2u);
  EXPECT_EQ(Caption(control), "caption third");
}

TEST_F(FormDriverTest, CopyDataFromAnotherProcessIsRoutedByTag) {
  const unsigned long main = OpenShown(PlainPage());
  const unsigned long second = OpenShown(PlainPage("second.html"), 300, 300);
  EXPECT_TRUE(WaitForCaption(second, "second"));
  Ask("receiver " + std::to_string(second) + " onNotice");
  auto send = [&](unsigned long window, int tag, const std::string& text) {
    return RunProgram({ORVEX_COPYDATA_SEND_EXE, std::to_string(window), std::to_string(tag), text})
        .exitCode;
  };
  // Input helper answers that are not an object naming a window are ignored.
  for (const std::string bad :
       {"not json", "[1,2]", R"({"window":"x"})", R"({"text":"no window"})", R"({"window":1})"}) {
    EXPECT_EQ(send(main, 1280, bad), 0) << bad;
  }
  const std::string good = R"({"window":)" + std::to_string(second) + R"(,"text":"hi"})";
  EXPECT_EQ(send(main, 1280, good), 0);
  EXPECT_TRUE(WaitForCaption(second, "notice " + good));
  EXPECT_TRUE(driver_->StderrContains("ProcessInputHelperResponse:not json"));

  // Tag 2 is channel data for the project module.
  EXPECT_EQ(send(main, 2, R"({"method":"Ping"})"), 0);
  EXPECT_EQ(driver_->WaitForLineStartingWith("channel "),
            std::optional<std::string>(R"(channel {"method":"Ping"})"));
  // Only the main window takes copy-data; a secondary window does not answer.
  EXPECT_NE(send(second, 2, "x"), 0);
  EXPECT_TRUE(driver_->Running());
}

TEST_F(FormDriverTest, ActivationIsReportedToTheMainWindowAsChannelData) {
  const unsigned long main = OpenShown(PlainPage());
  const unsigned long second = OpenShown(PlainPage("second.html"), 400, 300);
  EXPECT_TRUE(WaitUntil([&] { return IsViewable(main) && IsViewable(second); }));
  Ask("handle-active " + std::to_string(second) + " 1");
  EXPECT_TRUE(driver_->StderrContains("SetHandleWindowActive > True"));
  // The newest window may get the focus before or after the flag is set, so
  // a report of that may come first; each activation must then be reported.
  auto reported = [&](const std::string& report) {
    for (int stale = 0; stale < 3; ++stale) {
      const auto line = driver_->WaitForLineStartingWith("channel ");
      if (!line) return false;
      if (*line == report) return true;
    }
    return false;
  };
  Activate(main);
  EXPECT_TRUE(reported(R"(channel {"method":"OnWindowActiveChanged","data":{"state":0}})"));
  Activate(second);
  EXPECT_TRUE(reported(R"(channel {"method":"OnWindowActiveChanged","data":{"state":1}})"));
}

TEST_F(FormDriverTest, PostedCallbacksRunOnlyInTheMainWindowsPage) {
  const unsigned long main = OpenShown(PlainPage());
  const unsigned long second = OpenShown(PlainPage("second.html"), 300, 300);
  EXPECT_TRUE(WaitForCaption(main, "plain"));
  EXPECT_TRUE(WaitForCaption(second, "second"));
  // Posted callbacks run in the order posted, so any that reached the main
  // page before the one for it would have raised its count.
  Ask("callback " + std::to_string(second) + " onCallback 7");
  Ask("callback 4242 onCallback 8");
  Ask("callback " + std::to_string(main) + " onCallback 12");
  EXPECT_TRUE(WaitForCaption(main, "callback 1 [12]"));
  Ask("callback " + std::to_string(main) + " onCallback");
  EXPECT_TRUE(WaitForCaption(main, "callback 2 []"));
  const std::string longData(5000, 'a');
  Ask("callback " + std::to_string(main) + " onCallback " + longData);
  EXPECT_TRUE(WaitForCaption(main, "callback 3 length 5000"));  // carried whole
  EXPECT_EQ(Caption(second), "caption second");
}

std::vector<pid_t> WebProcessesOf(pid_t parent) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z') found.push_back(std::stoi(name));  // not yet reaped
  }
  return found;
}

TEST_F(FormDriverTest, AWindowWhoseWebProcessDiesReloadsAndOthersRunOn) {
  const unsigned long main = OpenShown(PlainPage());
  const unsigned long second = OpenShown(PlainPage("second.html"), 300, 300);
  EXPECT_TRUE(WaitForCaption(main, "plain"));
  EXPECT_TRUE(WaitForCaption(second, "second"));
  Ask("eval " + std::to_string(main) + " document.title='changed main'");
  Ask("eval " + std::to_string(second) + " document.title='changed second'");
  EXPECT_TRUE(WaitForCaption(main, "changed main"));
  EXPECT_TRUE(WaitForCaption(second, "changed second"));
  const auto processes = WebProcessesOf(driver_->Pid());
  ASSERT_EQ(processes.size(), 2u);
  kill(processes.front(), SIGKILL);
  // Exactly one page reloads (its title comes back); the other keeps its state.
  EXPECT_TRUE(WaitUntil(
      [&] { return Caption(main) == "caption plain" || Caption(second) == "caption second"; }));
  const bool mainReloaded = Caption(main) == "caption plain";
  EXPECT_EQ(Caption(mainReloaded ? second : main),
            mainReloaded ? "caption changed second" : "caption changed main");
  EXPECT_EQ(Ask("count"), "count 2");
}

// After the last reload a crash allows, the window shows a page that says
// what happened and loads the page again on request, instead of staying blank.
TEST_F(FormDriverTest, AWebProcessThatKeepsDyingLeavesAPageThatSaysSo) {
  const unsigned long main = OpenShown(PlainPage());
  ASSERT_TRUE(WaitForCaption(main, "plain"));
  const std::string id = std::to_string(main);
  for (int death = 1; death <= 4; ++death) {
    SCOPED_TRACE("death " + std::to_string(death));
    // A title of its own, so the reload is seen when the page's comes back.
    Ask("eval " + id + " document.title='before " + std::to_string(death) + "'");
    ASSERT_TRUE(WaitForCaption(main, "before " + std::to_string(death)));
    std::vector<pid_t> processes;
    ASSERT_TRUE(WaitUntil([&] {
      processes = WebProcessesOf(driver_->Pid());
      return processes.size() == 1;
    }));
    kill(processes.front(), SIGKILL);
    if (death < 4) {
      ASSERT_TRUE(WaitForCaption(main, "plain"));
    }
  }
  EXPECT_TRUE(WaitForCaption(main, "Page stopped")) << Caption(main);
  EXPECT_EQ(Ask("eval " + id + " document.getElementById('reload').click()"), "ok");
  EXPECT_TRUE(WaitForCaption(main, "plain")) << Caption(main);
}

}  // namespace
}  // namespace orvex::e2e
