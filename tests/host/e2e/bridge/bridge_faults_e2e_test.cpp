// The bridge when a web process misbehaves, end to end: real host, real web
// processes with the real extension. A page stuck inside a script the host
// waits for must not freeze the other windows, and a host killed outright
// must not leave its web processes running.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "bridge_test_support.h"
#include "harness.h"

namespace orvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class BridgeFaultsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

TEST_F(BridgeFaultsE2E, APageStuckInAWaitedScriptDoesNotFreezeTheOtherWindows) {
  // The main page asks the host for a callback and never finishes it; the
  // host waits for that page inside the call. A second window ticks all the
  // while; its ticks may pause briefly, never for long.
  Sandbox box("bridge-stuck");
  box.WriteFile("ticker.html", R"(<!doctype html><script>
let n = 0;
setInterval(() => SYS("TestReport", "tick " + (++n)), 100);
</script>)");
  box.WriteFile("stuck.html", R"(<!doctype html><script>
function stuck() { for (;;) {} }
window.addEventListener("load", () => {
  SYS("TestOpen", location.href.replace("stuck.html", "ticker.html"));
  setTimeout(() => {
    SYS("TestReport", "stuck now");
    SYS("TestExecCallback", "stuck", "");
  }, 1500);
});
</script>)");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "stuck.html").string()});
  bool stuckSeen = false;
  int ticksAfter = 0;
  Clock::duration longestGap{};
  auto last = Clock::now();
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (ticksAfter < 60 && Clock::now() < until) {
    const std::string report = NextReport(host, std::chrono::seconds(40));
    if (report == "<no report>") break;
    if (report == "stuck now") {
      stuckSeen = true;
      last = Clock::now();
      continue;
    }
    if (report.rfind("tick ", 0) != 0 || !stuckSeen) continue;
    longestGap = std::max(longestGap, Clock::now() - last);
    last = Clock::now();
    ++ticksAfter;
  }
  ASSERT_TRUE(stuckSeen) << host.Stderr();
  EXPECT_EQ(ticksAfter, 60) << host.Stderr();
  // Generous: only a wait of the old kind (half a minute) comes near it.
  EXPECT_LT(longestGap, std::chrono::seconds(10)) << host.Stderr();
  EXPECT_TRUE(host.Running());
  kill(host.Pid(), SIGTERM);
}

TEST_F(BridgeFaultsE2E, WebProcessesEndWhenTheirHostIsKilled) {
  // One page busy in a script for ever: its web process never looks at its
  // own loop again, and still must not outlive the host.
  Sandbox box("bridge-orphans");
  box.WriteFile("busy.html", R"(<!doctype html><script>
window.addEventListener("load", () => {
  SYS("TestOpen", location.href.replace("busy.html", "idle.html"));
  SYS("TestReport", "loaded");
  setTimeout(() => { for (;;) {} }, 200);
});
</script>)");
  box.WriteFile("idle.html", R"(<!doctype html><script>
window.addEventListener("load", () => SYS("TestReport", "idle loaded"));
</script>)");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "busy.html").string()});
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) seen.insert(NextReport(host));
  ASSERT_EQ(seen, (std::set<std::string>{"loaded", "idle loaded"})) << host.Stderr();
  std::set<pid_t> web;
  WaitUntil([&] {
    web = WebProcessesOf(host.Pid());
    return web.size() >= 2;
  });
  ASSERT_GE(web.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the loop is running
  kill(host.Pid(), SIGKILL);
  host.WaitExit();
  const bool gone = WaitUntil(
      [&] {
        for (pid_t pid : web)
          if (Alive(pid)) return false;
        return true;
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(gone);
  for (pid_t pid : web)
    if (Alive(pid)) kill(pid, SIGKILL);  // ours: started by the host this test ran
}

}  // namespace
}  // namespace orvex::e2e
