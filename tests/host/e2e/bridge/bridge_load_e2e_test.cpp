// The bridge under load and under faults, end to end: the test host, its
// real web processes and the real extension. A page calling in a tight loop,
// another window's page taking notices and a thousand foreign connections
// coming and going must leave every window answering and memory bounded; web
// processes killed in the middle of calls must leave the host alive, and no
// call may be answered twice or to another page.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge_test_support.h"
#include "harness.h"

namespace orvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// The sanitized host (built with this test) keeps freed blocks in a
// quarantine of up to 256 MB before reusing them.
constexpr long kGrowthBoundKiB = 400 * 1024;
#else
constexpr long kGrowthBoundKiB = 100 * 1024;
#endif

class BridgeLoadE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// A runtime folder of the host's own, so its bridge socket is the only one.
// It lives in the temporary folder, not the installation sandbox: a socket
// address holds 108 bytes, and a deep build tree would push the host's
// socket elsewhere. Like a real runtime folder it is its owner's alone.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() : folder_(fs::temp_directory_path(), "orvex-run") {
    fs::permissions(folder_.Root(), fs::perms::owner_all);
  }
  const fs::path& Path() const { return folder_.Root(); }

 private:
  orvex::testing::Sandbox folder_;
};

std::string BridgeSocketIn(const fs::path& runtime) {
  for (const auto& entry : fs::directory_iterator(runtime))
    if (entry.path().filename().string().rfind("orvex-bridge-", 0) == 0)
      return (entry.path() / "bridge.sock").string();
  return {};
}

// Strangers of the same user: waves of connections that send nothing, noise,
// or a frame header announcing 4 GB, and hang up after a little while.
void FloodWithStrangers(const std::string& socketPath, int connections,
                        const std::atomic<bool>& stop) {
  std::mt19937 random(7);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  for (int made = 0; made < connections && !stop;) {
    std::vector<int> wave;
    for (int i = 0; i < 100 && made < connections; ++i, ++made) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) continue;
      if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        continue;
      }
      char bytes[16];
      for (char& b : bytes) b = static_cast<char>(random());
      if (i % 3 == 1) (void)!send(fd, bytes, sizeof bytes, MSG_NOSIGNAL);
      if (i % 3 == 2) (void)!send(fd, "\xff\xff\xff\xff", 4, MSG_NOSIGNAL);
      wave.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
    for (int fd : wave) close(fd);
  }
}

TEST_F(BridgeLoadE2E, WindowsKeepAnsweringUnderCallsNoticesAndStrangers) {
  Sandbox box("bridge-load");
  box.WriteFile("main.html", R"(<!doctype html><script>
let calls = 0;
window.addEventListener("load", () => {
  const receiver = SYS("TestOpen", location.href.replace("main.html", "receiver.html"));
  setTimeout(function burst() {
    const until = Date.now() + 250;
    while (Date.now() < until) {
      if (SYS("TestAnswer", "string", "x" + calls) !== "x" + calls)
        SYS("TestReport", "wrong answer");
      if (++calls % 10 === 0) SYS("TestNotify", receiver, "onNotice", calls);
    }
    SYS("TestReport", "calls " + calls);
    setTimeout(burst, 0);
  }, 500);
});
</script>)");
  box.WriteFile("receiver.html", R"(<!doctype html><script>
let notices = 0;
function onNotice(n) { notices++; }
setInterval(() => SYS("TestReport", "notices " + notices), 100);
</script>)");
  const PrivateRuntimeFolder runtimeFolder;
  const fs::path& runtime = runtimeFolder.Path();
  ASSERT_FALSE(runtime.empty());
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "main.html").string()},
             {{"XDG_RUNTIME_DIR", runtime.string()}});

  // Both windows at work before the strangers come.
  long calls = 0, notices = 0;
  Clock::time_point lastCalls{}, lastNotices{};
  Clock::duration longestCallsGap{}, longestNoticesGap{};
  bool wrong = false;
  const auto readReport = [&](bool measure) {
    const std::string report = NextReport(host, 20s);
    if (report == "<no report>") return false;
    const auto now = Clock::now();
    if (report == "wrong answer") wrong = true;
    for (auto [prefix, count, last, gap] :
         {std::tuple{"calls ", &calls, &lastCalls, &longestCallsGap},
          std::tuple{"notices ", &notices, &lastNotices, &longestNoticesGap}}) {
      if (report.rfind(prefix, 0) != 0) continue;
      *count = std::stol(report.substr(std::strlen(prefix)));
      if (measure) *gap = std::max(*gap, now - *last);
      *last = now;
    }
    return true;
  };
  while ((calls == 0 || notices == 0) && readReport(false)) {
  }
  ASSERT_GT(calls, 0) << host.Stderr();
  const std::string socketPath = BridgeSocketIn(runtime);
  ASSERT_FALSE(socketPath.empty());

  const long callsBefore = calls, noticesBefore = notices;
  const long residentBefore = ResidentKiB(host.Pid());
  long residentPeak = residentBefore;
  std::atomic<bool> stop{false}, flooded{false};
  std::thread strangers([&] {
    FloodWithStrangers(socketPath, 1000, stop);
    flooded = true;
  });
  // The load lasts while the strangers come; both windows must go on being
  // heard from for a second after the last of them has gone.
  const auto bound = Clock::now() + 60s;
  std::optional<Clock::time_point> floodEnded;
  lastCalls = lastNotices = Clock::now();
  while (Clock::now() < bound && readReport(true)) {
    residentPeak = std::max(residentPeak, ResidentKiB(host.Pid()));
    if (flooded && !floodEnded) floodEnded = Clock::now();
    if (floodEnded && Clock::now() - *floodEnded > 1s) break;
  }
  stop = true;
  strangers.join();
  EXPECT_TRUE(floodEnded) << "the windows went quiet before the strangers were done";

  using Ms = std::chrono::milliseconds;
  std::printf(
      "under load: %ld calls, %ld notices; longest gaps %lld ms (calls), %lld ms "
      "(notices); resident memory %ld KiB -> peak %ld KiB\n",
      calls - callsBefore, notices - noticesBefore,
      static_cast<long long>(std::chrono::duration_cast<Ms>(longestCallsGap).count()),
      static_cast<long long>(std::chrono::duration_cast<Ms>(longestNoticesGap).count()),
      residentBefore, residentPeak);
  EXPECT_FALSE(wrong);
  EXPECT_GT(calls, callsBefore);
  EXPECT_GT(notices, noticesBefore);
  // Bounds far above a healthy host's (tenths of a second), far below a
  // frozen one's.
  EXPECT_LT(longestCallsGap, 5s);
  EXPECT_LT(longestNoticesGap, 5s);
  EXPECT_LT(residentPeak - residentBefore, kGrowthBoundKiB) << "KiB the host grew by";
  EXPECT_TRUE(host.Running()) << host.Stderr();
  kill(host.Pid(), SIGTERM);
}

TEST_F(BridgeLoadE2E, KilledWebProcessesLeaveTheHostAliveAndEveryAnswerWithItsCall) {
  // Two windows number their calls per page load; the host checks each
  // arrives once and in order, the page that each answer is its own.
  Sandbox box("bridge-kills");
  box.WriteFile("page.html", R"(<!doctype html><script>
const run = Math.random().toString(36).slice(2) + (location.search ? "b" : "a");
let seq = 0;
function loop() {
  const until = Date.now() + 100;
  while (Date.now() < until) {
    ++seq;
    const answer = SYS("TestSequence", run, seq);
    if (answer !== run + ":" + seq) SYS("TestReport", "wrong " + run + ":" + seq + " got " + answer);
  }
  SYS("TestReport", "progress " + run + " " + seq);
  setTimeout(loop, 0);
}
window.addEventListener("load", () => {
  if (!location.search) SYS("TestOpen", location.href + "?second");
  loop();
});
</script>)");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "page.html").string()});

  std::vector<std::string> faults;
  std::map<std::string, Clock::time_point> runsSeen;  // run -> last progress
  const auto readFor = [&](Clock::duration span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
      const std::string report = NextReport(host, 5s);
      if (report == "<no report>") continue;
      if (report.rfind("progress ", 0) == 0) {
        runsSeen[report.substr(9, report.find(' ', 9) - 9)] = Clock::now();
      } else {
        faults.push_back(report);
      }
    }
  };
  // Both pages (runs end in "a" or "b") reported progress after `since`.
  const auto bothProgressedSince = [&](Clock::time_point since) {
    std::set<char> pages;
    for (const auto& [run, last] : runsSeen)
      if (last > since) pages.insert(run.back());
    return pages.size() == 2;
  };
  const auto waitForBothPages = [&](Clock::time_point since) {
    const auto until = Clock::now() + 30s;
    do readFor(1s);
    while (!bothProgressedSince(since) && Clock::now() < until);
    return bothProgressedSince(since);
  };
  ASSERT_TRUE(waitForBothPages(Clock::now())) << host.Stderr();
  // Each kill lands in the middle of a call: the pages do little else. The
  // host reloads a crashed page up to three times in a row.
  for (int round = 0; round < 3; ++round) {
    const auto web = WebProcessesOf(host.Pid());
    ASSERT_FALSE(web.empty());
    kill(*web.begin(), SIGKILL);
    // What a killed page said before it died may still be on its way.
    const auto after = Clock::now() + 500ms;
    ASSERT_TRUE(waitForBothPages(after)) << "pages calling again after kill " << round;
    ASSERT_TRUE(host.Running()) << host.Stderr();
  }
  EXPECT_EQ(faults, std::vector<std::string>{}) << host.Stderr();
  EXPECT_GE(runsSeen.size(), 3u) << "a killed page loaded again";
  EXPECT_TRUE(host.Running());
  kill(host.Pid(), SIGTERM);
}

}  // namespace
}  // namespace orvex::e2e
