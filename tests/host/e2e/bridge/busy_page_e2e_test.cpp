// Pages that do slow or odd things inside their own calls, end to end: real
// framework (the bridge test host run from a sandbox), real web processes
// and children. A page working long in a callback of its own call is busy,
// not broken: the call answers as usual, the page is not reloaded, other
// windows keep answering meanwhile and the program ends normally.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "page_host.h"
#include "tests/host/http/loopback_http_server.h"

namespace orvex::e2e {
namespace {

class BusyPageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// The host's patience with a silent page, shortened so the test need not
// wait out the real one; the callbacks work several times as long.
const std::map<std::string, std::string> kShortPatience = {{"ORVEX_EVAL_TIMEOUT_MS", "300"}};

// The other window each page opens: it reports "tick" every 100 ms for as
// long as it is answered.
const std::pair<const std::string, std::string> kTicker{
    "resource/ticker.html",
    std::string(kPageHelpers) + R"(<script>setInterval(() => report("tick"), 100);</script>)"};

// A page's reports without the other window's ticks, which it counts.
class ReportsBesideTicks {
 public:
  explicit ReportsBesideTicks(PageHost& page) : page_(page) {}
  std::string Next() {
    std::string report = page_.Report();
    for (; report == "tick"; report = page_.Report()) ++ticks;
    return report;
  }
  int ticks = 0;

 private:
  PageHost& page_;
};

TEST_F(BusyPageE2E, CallbacksLongerThanTheHostsPatienceEndTheirCallNormally) {
  PageHost page("busy-callbacks", R"(
const WORK_MS = 1500;
function work() { const end = Date.now() + WORK_MS; while (Date.now() < end) {} }
let inAlert = false;
function slow(what) { report("slow start " + what + " " + inAlert); work(); report("slow end"); }
function onLine(l) { slow("line " + l); }
function onOut(d) { slow("out " + decodeURIComponent(d).trim()); }
function onNotice(n) { slow("notice " + n.a); }
function onPosted(d) { slow("posted " + decodeURIComponent(d).trim()); }
window.addEventListener("load", async () => {
  report("loaded");
  SYS("TestOpen", location.href.replace("main.html", "ticker.html"));
  await sleep(500);
  report(["StartRunEx", SYS("StartRunEx", AppPath + "one_line.sh", "", false, "onLine", "")]);
  report(["StartRun", SYS("StartRun", "echo two", "", false, "onOut")]);
  CHANNEL("RegisterNotifyReceiver", "onNotice");
  report(["Notify", CHANNEL("Notify", GetWindowHandle(), '{"a":3}')]);
  // The output comes while the page waits in the alert, which the test
  // closes once the callback has ended.
  SYS("AsyncStartRun", "sh -c 'sleep 0.3; echo four'", "", false, "", "onPosted");
  inAlert = true;
  report(["alert", alert("waiting", "Busy Box")]);
  inAlert = false;
  Quit();
});
)",
                {{"one_line.sh", "#!/bin/sh\necho one\n"}, kTicker}, kShortPatience);
  std::filesystem::permissions(page.box.Root() / "one_line.sh", std::filesystem::perms::owner_all);
  // The next report that is not the other window's tick; counts the ticks.
  ReportsBesideTicks reports(page);
  auto next = [&] { return reports.Next(); };
  int& ticks = reports.ticks;
  ASSERT_EQ(next(), "loaded") << page.host->Stderr();
  struct Case {
    const char* start;
    const char* answer;  // empty: the alert, closed by the test
  } cases[] = {
      {"slow start line one false", R"(["StartRunEx",1])"},
      {"slow start out two false", R"(["StartRun",0])"},
      {"slow start notice 3 false", R"(["Notify",true])"},
      {"slow start posted four true", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ASSERT_EQ(next(), c.start) << page.host->Stderr();
    ticks = 0;
    ASSERT_EQ(next(), "slow end") << page.host->Stderr();
    // The other window answered while this page worked.
    EXPECT_GT(ticks, 0);
    if (*c.answer != '\0') {
      EXPECT_EQ(next(), c.answer);
      continue;
    }
    std::vector<unsigned long> box;
    ASSERT_TRUE(WaitUntil(
        [&] { return !(box = WindowsNamed("Busy Box", NameMatch::Exact, true)).empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return HasInputFocus(box.front()); }));
    RunProgram({"xdotool", "key", "Return"});
    EXPECT_EQ(next(), R"(["alert",null])");
  }
  // Ended by the page's Quit, not by a fault; the page ran its start once.
  EXPECT_EQ(page.host->WaitExit(), 0) << page.host->Stderr();
}

TEST_F(BusyPageE2E, APageStuckForEverInItsCallbackDoesNotKeepTheProgramFromEnding) {
  // The main page never finishes its callback; another window's page quits
  // the program, which ends normally instead of waiting for that page.
  PageHost page("busy-stuck-quit", R"(
function stuck() { report("stuck now"); for (;;) {} }
window.addEventListener("load", () => {
  SYS("TestOpen", location.href.replace("main.html", "quitter.html"));
  SYS("StartRun", "echo x", "", false, "stuck");
});
)",
                {{"resource/quitter.html", std::string(kPageHelpers) + R"(<script>
window.addEventListener("load", async () => {
  await sleep(1000);  // well past the host's patience with the stuck page
  report("quitting");
  Quit();
});
</script>)"}},
                kShortPatience);
  std::vector<std::string> seen{page.Report(), page.Report()};
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"quitting", "stuck now"})) << page.host->Stderr();
  EXPECT_EQ(page.host->WaitExit(), 0) << page.host->Stderr();
}

TEST_F(BusyPageE2E, APageStuckForEverDoesNotHoldUpAnotherPagesFinishedCallForEver) {
  // The other page's run started first, so its wait is further out: it can
  // answer only once the stuck page's wait has ended. A page silent ten
  // times the host's patience while such a call waits is given up after
  // all (its web process ends and the page reloads, without getting stuck
  // again).
  PageHost page("busy-give-way", R"(
window.addEventListener("load", async () => {
  if (IO("FileExists", AppPath + "stuck-once")) { report("reloaded"); return; }
  SYS("TestOpen", location.href.replace("main.html", "other.html"));
  await until(() => IO("FileExists", AppPath + "other-runs"));
  IO("WriteFile", AppPath + "stuck-once", "");
  SYS("StartRun", "echo x", "", false, "stuck");
});
function stuck() { report("stuck now"); for (;;) {} }
)",
                {{"resource/other.html", std::string(kPageHelpers) + R"(<script>
window.addEventListener("load", () => {
  const answer = SYS("StartRun", "sh -c 'touch other-runs; sleep 0.5'", AppPath, false);
  report(["other", answer]);
  Quit();
});
</script>)"}},
                kShortPatience);
  EXPECT_EQ(page.Report(), "stuck now") << page.host->Stderr();
  EXPECT_EQ(page.Report(), R"(["other",0])") << page.host->Stderr();
  EXPECT_EQ(page.host->WaitExit(), 0) << page.host->Stderr();
}

TEST_F(BusyPageE2E, AnArgumentLongerThanAFrameAnswersNullAndThePageGoesOn) {
  // One byte over the frame limit (512 MiB) with the call's own fields; a
  // call the extension cannot send answers null and the page carries on.
  PageHost page("busy-big-argument", R"(
window.addEventListener("load", async () => {
  report("loaded");
  SYS("TestOpen", location.href.replace("main.html", "ticker.html"));
  let big = "x".repeat(512 * 1024 * 1024);
  const answer = SYS("TestEcho", big);
  big = null;
  report(["big", answer]);
  report(["after", SYS("TestEcho", 7)]);
  await until(() => false, 1000);  // the other window goes on reporting
  report("done");
  Quit();
});
)",
                {kTicker});
  ReportsBesideTicks reports(page);
  auto next = [&] { return reports.Next(); };
  int& ticks = reports.ticks;
  ASSERT_EQ(next(), "loaded") << page.host->Stderr();
  EXPECT_EQ(next(), R"(["big",null])") << page.host->Stderr();
  EXPECT_EQ(next(), R"(["after",["number:7"]])");
  ticks = 0;
  EXPECT_EQ(next(), "done");
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(page.host->WaitExit(), 0) << page.host->Stderr();
}

TEST_F(BusyPageE2E, ALongRunBlocksOnlyThePageThatMadeIt) {
  // The page waits in its synchronous runs and download; the other window
  // keeps reporting meanwhile. A program that leaves a child of its own
  // holding its output ends the run when it ends itself, as "StartRun" does.
  Sandbox served("busy-long-runs-http");
  testing::LoopbackHttpServer http(served.Root());
  PageHost page(
      "busy-long-runs", "const SLOW = \"" + http.Url("/slow/1000") + R"(";
let lines = [];
function onLine(l) { lines.push(l); }
function runEx(program) {
  lines = [];
  const answer = SYS("StartRunEx", AppPath + program, "", false, "onLine", "");
  return [answer, lines];
}
window.addEventListener("load", async () => {
  report("loaded");
  SYS("TestOpen", location.href.replace("main.html", "ticker.html"));
  await sleep(500);
  report("run");
  report(["StartRun", SYS("StartRun", "sleep 1.5")]);
  report("run");
  report(["StartRunEx", runEx("slow_lines.sh")]);
  report("run");
  report(["leaves a child", runEx("leaves_child.sh")]);
  report("run");
  report(["Download", NET("Download", SLOW, AppPath + "slow.bin")]);
  Quit();
});
)",
      {{"slow_lines.sh", "#!/bin/sh\necho one\nsleep 1.5\necho two\n"},
       {"leaves_child.sh",
        "#!/bin/sh\necho started\nsleep 300 &\necho $! > \"$(dirname \"$0\")/child.pid\"\n"},
       kTicker});
  for (const char* script : {"slow_lines.sh", "leaves_child.sh"})
    std::filesystem::permissions(page.box.Root() / script, std::filesystem::perms::owner_all);
  ReportsBesideTicks reports(page);
  auto next = [&] { return reports.Next(); };
  int& ticks = reports.ticks;
  ASSERT_EQ(next(), "loaded") << page.host->Stderr();
  struct Case {
    const char* answer;
    bool othersAnswer;  // the run is long enough to see the other window
  } cases[] = {
      {R"(["StartRun",0])", true},
      {R"(["StartRunEx",[1,["one","two"]]])", true},
      // Not the 300 s of the child's own child.
      {R"(["leaves a child",[1,["started"]]])", false},
      {R"(["Download",true])", true},  // a second's worth of pieces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_EQ(next(), "run") << page.host->Stderr();
    ticks = 0;
    EXPECT_EQ(next(), c.answer) << page.host->Stderr();
    if (c.othersAnswer) {
      EXPECT_GT(ticks, 0);
    }
  }
  EXPECT_EQ(page.host->WaitExit(), 0) << page.host->Stderr();
  EXPECT_EQ(ReadFileBytes(page.box.Root() / "slow.bin").size(), 1000u);
  const std::string pid = ReadFileBytes(page.box.Root() / "child.pid");
  if (!pid.empty()) kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);  // started by this test
}

}  // namespace
}  // namespace orvex::e2e
