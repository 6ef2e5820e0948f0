// The bridge end to end: real web processes, the real extension and socket.
// Pages are written by each test (the loopback server's port goes into them)
// and report through the window caption (Orvex) or SYS("TestReport")
// (the test host).
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"

namespace orvex::e2e {
namespace {

class BridgeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// The next "report ..." line of the test host.
std::string NextReport(Child& host) {
  for (;;) {
    auto line = host.ReadLine();
    if (!line) return "<no report>";
    if (line->rfind("report ", 0) == 0) return line->substr(7);
  }
}

TEST_F(BridgeE2E, ScriptRunDuringACallRunsBeforeItReturnsAndMayCallAgain) {
  Sandbox box("bridge-reentrant");
  box.WriteFile("reentrant.html", R"(<!doctype html><meta charset="utf-8"><script>
const log = [];
function onLine(msg) {
  log.push("line:" + msg);
  log.push("nested:" + (GetWindowHandle() > 0));
}
window.addEventListener("load", () => {
  log.push(SYS("TestExecCallback", "onLine", 'o"k \\ é'));
  SYS("TestReport", JSON.stringify(log));
});
</script>)");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "reentrant.html").string()});
  EXPECT_EQ(NextReport(host), R"(["line:o\"k \\ é","nested:true","returned"])") << host.Stderr();
}

TEST_F(BridgeE2E, PostedCallbacksReachOnlyTheMainWindowAndAreReleased) {
  Sandbox box("bridge-posted");
  box.WriteFile("second.html", R"(<!doctype html><script>
function posted(d) { SYS("TestReport", "second got " + d); }
</script>)");
  box.WriteFile("posted.html", R"(<!doctype html><script>
function posted(d) {
  SYS("TestReport", "main got [" + d + "]");
  if (d === "") setTimeout(() => SYS("TestReport", "pending " + SYS("TestPending")), 500);
}
window.addEventListener("load", () => {
  const second = SYS("TestOpen", location.href.replace("posted.html", "second.html"));
  SYS("TestPost", second, "posted", "second");
  SYS("TestPost", GetWindowHandle(), "posted", "a+b%2F%C3%A9");
  SYS("TestPost", GetWindowHandle(), "posted", "");
  SYS("TestPost", 12345, "posted", "nowhere");
});
</script>)");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "posted.html").string()});
  std::vector<std::string> reports;
  for (int i = 0; i < 3; ++i) reports.push_back(NextReport(host));
  EXPECT_EQ(reports, (std::vector<std::string>{"main got [a+b%2F%C3%A9]", "main got []", "pending 0"}))
      << host.Stderr();
}

TEST_F(BridgeE2E, PackagedPageHasTheBridgeAndARemoteFrameHasNone) {
  // The remote frame comes from a loopback server: an origin preload.json
  // does not list.
  Sandbox box("bridge-remote");
  box.WriteFile("remote/frame.html", R"(<!doctype html><script>
parent.postMessage("frame:" + typeof SYS + "," + typeof GetWindowHandle + "," + typeof WindowHandle, "*");
</script>)");
  Child server({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                (box.Root() / "remote").string()});
  const auto banner = server.ReadLine();
  std::smatch port;
  ASSERT_TRUE(banner && std::regex_search(*banner, port, std::regex("port (\\d+)"))) << server.Stderr();

  box.WriteFile("app/preload.json", R"({
  "version": "1.0.0.0",
  "MainWindow": { "url": "./web/index.html", "Left": 60, "Top": 60, "Width": 400, "Height": 300, "Title": "bridge" }
})");
  box.WriteFile("app/web/index.html", R"(<!doctype html><title>waiting</title>
<iframe src="http://127.0.0.1:)" + port[1].str() + R"(/frame.html"></iframe><script>
window.addEventListener("message", (e) => {
  document.title = "R:" + [typeof SYS, SYS("UnknownOp") === null, SYS("getversion") === null,
    GetWindowHandle() === WindowHandle, typeof AppPath, e.data, GetWindowHandle()].join("|");
});
</script>)");
  ASSERT_EQ(RunCommand({ORVEX_PACK_EXE, "build", (box.Root() / "app").string(),
                        (box.Resource() / "app.pkg").string()}).exitCode, 0);
  box.InstallHost();

  Child orvex({box.Program().string()});
  const auto xid = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(xid) << orvex.Stderr();
  std::string caption;
  WaitUntil([&] {
    caption = WindowName(*xid);
    return caption.rfind("R:", 0) == 0;
  });
  EXPECT_EQ(caption, "R:function|true|true|true|string|frame:undefined,undefined,undefined|" + std::to_string(*xid))
      << orvex.Stderr();
}

}  // namespace
}  // namespace orvex::e2e
