// Notices between windows (CHANNEL) and the input helper (EXTEND) end to end:
// pages in several windows of the test host report what reached them and in
// which order; the input helper is the sample program from tools/.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "harness.h"
#include "page_host.h"

namespace orvex::e2e {
namespace {

class ChannelE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// A secondary page: registers its receiver (unless told not to), reports
// each notice, and tells everyone (the main page) it is ready.
std::string SecondPage(const std::string& name, bool receive) {
  return std::string(kPageHelpers) + "<script>const name = \"" + name + "\";\n" +
         (receive ? "CHANNEL(\"RegisterNotifyReceiver\", \"onNotice\");\n" : "") + R"(
function onNotice(n) { if (!n.ready && !clockNotice(n)) report(name + " got " + JSON.stringify(n)); }
window.addEventListener("load", () => CHANNEL("Broadcast", JSON.stringify({ready: name})));
</script>)";
}

TEST_F(ChannelE2E, NoticesRunInTheReceivingPageBeforeTheSenderGoesOn) {
  PageHost page(
      "channel-notices", R"(
const ready = [];
function onMain(n) {
  if (clockNotice(n)) return;
  if (n.ready) { ready.push(n.ready); return; }
  report("main got " + JSON.stringify(n));
}
window.addEventListener("load", async () => {
  report([CHANNEL("RegisterNotifyReceiver", "onMain")]);
  const b = APPWINDOW("OpenWindow", "b.html",
                      {Left: 420, Top: 0, Right: 620, Bottom: 150}, false);
  const c = APPWINDOW("OpenWindow", "c.html",
                      {Left: 420, Top: 200, Right: 620, Bottom: 350}, false);
  await until(() => ready.length === 2);
  report("ready " + ready.sort().join(","));
  report("notify " + CHANNEL("Notify", b, '{"n":1}'));
  report("no receiver " + CHANNEL("Notify", c, '{"n":2}'));
  report("unknown " + CHANNEL("Notify", 12345, '{"n":3}'));
  report("broken " + CHANNEL("Notify", b, "{bad"));
  report("broadcast " + CHANNEL("Broadcast", '{"n":4}'));
  report("unregister " + CHANNEL("UnRegisterNotifyReceiver"));
  report("broadcast " + CHANNEL("Broadcast", '{"n":5}'));
  report("done");
});
)",
      {{"resource/b.html", SecondPage("B", true)}, {"resource/c.html", SecondPage("C", false)}},
      {{"isDebug", "1"}});
  std::vector<std::string> reports;
  for (std::string r; (r = page.Report()) != "done" && r != "<no report>";) reports.push_back(r);
  // Each notice has run in its page before the sender's next report: they
  // come in this order, never later.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "[true]",
                         "ready B,C",
                         R"(B got {"n":1})",
                         "notify true",
                         "no receiver true",
                         "unknown null",
                         "broken true",
                         R"(main got {"n":4})",
                         R"(B got {"n":4})",
                         "broadcast true",
                         "unregister true",
                         R"(B got {"n":5})",
                         "broadcast true",
                     }))
      << page.host->Stderr();
  EXPECT_TRUE(page.host->StderrContains("RegisterNotifyReceiver : onMain"));
  EXPECT_TRUE(page.host->StderrContains("Notify wnd:12345"));
  EXPECT_TRUE(page.host->StderrContains("Error!Not found WebView."));
  EXPECT_TRUE(page.host->StderrContains("[JSCALL_CHANNEL] func : Broadcast , params.count : 2"));
}

// Notices have a size limit, a setting (here 1 MiB): beyond it "Notify" and
// "Broadcast" answer null and deliver nothing, where a notice of hundreds of
// megabytes froze every window; one at the limit still arrives.
TEST_F(ChannelE2E, ANoticeOverTheSizeLimitAnswersNullAndReachesNoOne) {
  PageHost page("channel-limit", R"(
const ready = [];
function onMain(n) {
  if (clockNotice(n)) return;
  if (n.ready) { ready.push(n.ready); return; }
  report("main got " + JSON.stringify(n).length);
}
window.addEventListener("load", async () => {
  CHANNEL("RegisterNotifyReceiver", "onMain");
  const b = APPWINDOW("OpenWindow", "b.html",
                      {Left: 420, Top: 0, Right: 620, Bottom: 150}, false);
  await until(() => ready.length === 1);
  const big = JSON.stringify({s: "x".repeat(2 << 20)});
  const fits = JSON.stringify({s: "y".repeat((1 << 20) - 8)});
  report("notify " + CHANNEL("Notify", b, big));
  report("broadcast " + CHANNEL("Broadcast", big));
  report("fits " + CHANNEL("Notify", b, fits) + " " + fits.length);
  report("done");
});
)",
                {{"resource/b.html", std::string(kPageHelpers) + R"(<script>
CHANNEL("RegisterNotifyReceiver", "onNotice");
function onNotice(n) { if (!n.ready && !clockNotice(n)) report("B got " + n.s.length); }
window.addEventListener("load", () => CHANNEL("Broadcast", JSON.stringify({ready: "B"})));
</script>)"}},
                {{"isDebug", "1"}, {"ORVEX_NOTICE_LIMIT_MB", "1"}});
  std::vector<std::string> reports;
  for (std::string r; (r = page.Report()) != "done" && r != "<no report>";) reports.push_back(r);
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "notify null",
                         "broadcast null",
                         "B got 1048568",
                         "fits true 1048576",
                     }))
      << page.host->Stderr().substr(0, 3000);
  EXPECT_TRUE(page.host->StderrContains(
      "Error!JSCALL_CHANNEL,Exception:the notice of 2097160 bytes is larger than the limit of "
      "1048576 bytes"));
}

TEST_F(ChannelE2E, NoticesToAPageStillLoadingOrBusyDoNotHoldTheSender) {
  // The slow page's script runs for 4 s, longer than the host waits for a
  // silent page, so its notices can only run after the sender has gone on;
  // the sender's later notice to another page still runs before it does.
  PageHost page("channel-busy", R"(
const ready = [];
function onMain(n) { if (n.ready) ready.push(n.ready); }
window.addEventListener("load", async () => {
  CHANNEL("RegisterNotifyReceiver", "onMain");
  const b = APPWINDOW("OpenWindow", "b.html",
                      {Left: 420, Top: 0, Right: 620, Bottom: 150}, false);
  await until(() => ready.length === 1);
  const slow = APPWINDOW("OpenWindow", "slow.html", {Left: 420, Top: 200, Right: 620, Bottom: 350},
                         false);
  for (let i = 0; i < 20; ++i) { CHANNEL("Broadcast", '{"tick":' + i + '}'); await sleep(20); }
  await sleep(1000);
  CHANNEL("Notify", slow, '{"n":1}');
  CHANNEL("Notify", slow, '{"n":2}');
  CHANNEL("Notify", b, '{"n":3}');
  report("sent");
});
)",
                {{"resource/b.html", SecondPage("B", true)},
                 {"resource/slow.html", std::string(kPageHelpers) + R"(<script>
function onSlow(n) { if (!clockNotice(n)) report("slow got " + JSON.stringify(n)); }
CHANNEL("RegisterNotifyReceiver", "onSlow");
window.addEventListener("load", () => { const end = Date.now() + 4000; while (Date.now() < end) {} });
</script>)"}});
  std::vector<std::string> reports;
  for (int i = 0; i < 40; ++i) {
    const std::string r = page.Report();
    if (r == "<no report>") break;
    if (r.find("tick") != std::string::npos) continue;
    reports.push_back(r);
    if (reports.size() == 4) break;
  }
  // The busy page is waited for once, briefly, then the sender goes on; the
  // busy page runs its notices when it can, in order.
  std::vector<std::string> expected{R"(B got {"n":3})", "sent", R"(slow got {"n":1})",
                                    R"(slow got {"n":2})"};
  std::vector<std::string> sortedReports = reports, sortedExpected = expected;
  std::sort(sortedReports.begin(), sortedReports.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(sortedReports, sortedExpected) << page.host->Stderr();
  const auto at = [&](const std::string& r) {
    return std::find(reports.begin(), reports.end(), r) - reports.begin();
  };
  EXPECT_LT(at(R"(B got {"n":3})"), at("sent"));
  EXPECT_LT(at(R"(slow got {"n":1})"), at(R"(slow got {"n":2})"));
  EXPECT_TRUE(page.host->Running());
}

// The input helper: copied beside the host in the sandbox ("InputHelper"),
// or started by the test from another folder first.
constexpr const char* kHelperPage = R"(
function onHelper(n) { if (!clockNotice(n)) report("helper answered " + JSON.stringify(n)); }
window.addEventListener("load", () => {
  CHANNEL("RegisterNotifyReceiver", "onHelper");
  const text = JSON.stringify({window: GetWindowHandle(), text: "hello 中文"});
  report("shown " + EXTEND("ShowInputHelper", text));
});
)";

// The input helpers on this test's display: other tests, with displays of
// their own, may run helpers of their own at the same time.
std::vector<pid_t> InputHelpersOnThisDisplay() {
  const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
  std::vector<pid_t> found;
  std::istringstream pids(RunProgram({"pgrep", "-x", "InputHelper"}).out);
  for (pid_t pid; pids >> pid;) {
    const std::string environment = ReadFileBytes("/proc/" + std::to_string(pid) + "/environ");
    std::istringstream entries(environment);
    for (std::string entry; std::getline(entries, entry, '\0');)
      if (entry == display) found.push_back(pid);
  }
  return found;
}

int CountInputHelpers() { return static_cast<int>(InputHelpersOnThisDisplay().size()); }

void ConfirmInHelper(const std::string& text) {
  std::vector<unsigned long> ids;
  WaitUntil([&] { return !(ids = WindowsOfClass("TfrmInputHelper", true)).empty(); });
  ASSERT_FALSE(ids.empty());
  Activate(ids.front());
  ASSERT_TRUE(HasInputFocus(ids.front()));
  RunProgram({"xdotool", "key", "ctrl+a"});
  RunProgram({"xdotool", "type", text});
  RunProgram({"xdotool", "key", "Return"});
}

TEST_F(ChannelE2E, InputHelperStartsOnDemandAndItsAnswerReachesThePage) {
  ASSERT_EQ(CountInputHelpers(), 0) << "an input helper is already running";
  PageHost page("channel-helper", kHelperPage, {}, {{"isDebug", "1"}},
                {{"InputHelper", ORVEX_INPUT_HELPER_EXE}});
  // The page's call returns once the helper has the text.
  EXPECT_EQ(page.Report(), "shown null") << page.host->Stderr();
  EXPECT_TRUE(page.host->StderrContains("Run " + (page.box.Root() / "InputHelper").string()));
  EXPECT_EQ(CountInputHelpers(), 1);
  ConfirmInHelper("typed");
  const auto window = WaitForVisibleWindow(page.host->Pid());
  ASSERT_TRUE(window);
  EXPECT_EQ(page.Report(), R"(helper answered {"method":"OnInputHelperResult","window":)" +
                               std::to_string(*window) + R"(,"text":"typed"})")
      << page.host->Stderr();
  for (const pid_t helper : InputHelpersOnThisDisplay()) kill(helper, SIGTERM);
  WaitUntil([] { return CountInputHelpers() == 0; });
}

TEST_F(ChannelE2E, ARunningHelperFromAnotherFolderIsUsedAndNoneStarted) {
  ASSERT_EQ(CountInputHelpers(), 0) << "an input helper is already running";
  Sandbox elsewhere("channel-helper-elsewhere");
  const auto copy = elsewhere.Root() / "InputHelper";
  std::filesystem::copy_file(ORVEX_INPUT_HELPER_EXE, copy);
  Child helper({copy.string()});
  ASSERT_TRUE(helper.WaitForLineStartingWith("window "));
  PageHost page("channel-helper-running", kHelperPage, {}, {{"isDebug", "1"}},
                {{"InputHelper", ORVEX_INPUT_HELPER_EXE}});
  EXPECT_EQ(page.Report(), "shown null") << page.host->Stderr();
  const auto got = helper.WaitForLineStartingWith("got ");
  ASSERT_TRUE(got);
  EXPECT_NE(got->find("hello 中文"), std::string::npos);
  EXPECT_EQ(CountInputHelpers(), 1);
  EXPECT_FALSE(page.host->StderrContains("Run "));
  ConfirmInHelper("again");
  EXPECT_NE(page.Report().find(R"("text":"again")"), std::string::npos);
}

TEST_F(ChannelE2E, WithoutAHelperProgramTheCallAnswersNullAtOnce) {
  PageHost page("channel-no-helper", R"(
window.addEventListener("load", () => {
  report([EXTEND("ShowInputHelper", "x")]);
});
)",
                {}, {{"isDebug", "1"}});
  EXPECT_EQ(page.Report(), "[null]");
  // Nothing was started, so nothing was waited for.
  EXPECT_TRUE(page.host->StderrContains("InputHelper not found: "));
  EXPECT_FALSE(page.host->StderrContains("Run "));
}

}  // namespace
}  // namespace orvex::e2e
