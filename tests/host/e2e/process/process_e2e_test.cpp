// The process runner end to end: pages in the bridge test host start real
// children through SYS and report what reached them with SYS("TestReport").
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "harness.h"
#include "page_reports.h"

namespace orvex::e2e {
namespace {

class ProcessE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

const std::map<std::string, std::string> kDebugOn = {{"isDebug", "1"}};

bool ProcessGone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

long StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

TEST_F(ProcessE2E, StartRunCallsThePageInsideTheCallAndAnswersTheExitCode) {
  struct Case {
    const char* call;
    const char* expected;  // JSON of [answer, the callbacks' data joined]
  } cases[] = {
      {R"(SYS("StartRun", "sh -c 'exit 3'", "", false, "onOut"))", R"([3,""])"},
      {R"(SYS("StartRun", "/no/such/program", "", false, "onOut"))", R"([0,""])"},
      {R"(SYS("StartRun", "sh -c 'kill -9 $$'"))", R"([137,""])"},
      {R"(SYS("startrun", "pwd", "/usr", true, "onOut"))", R"([0,"%2Fusr%0A"])"},
      {R"(SYS("StartRun", "echo 'a b/é'", "", false, "onOut"))", R"([0,"a+b%2F%C3%A9%0A"])"},
      {R"(SYS("StartRun", "cat", "", false, "onOut", '{"x":1,"y":"z"}'))",
       R"([0,"x%3D1%0Ay%3Dz%0A"])"},
      {R"(SYS("StartRun", "cat", "", false, "onOut", "not json"))", R"([0,""])"},
      // The host's sockets, X connection and files stay behind (ls opens 3).
      {R"(SYS("StartRun", "ls /proc/self/fd", "", false, "onOut"))", R"([0,"0%0A1%0A2%0A3%0A"])"},
      {R"(SYS("StartRun", "sh -c 'echo out; echo err >&2'", "", false, "onOut").toString())",
       R"(["0","out%0Aerr%0A"])"},
  };
  std::string script = R"(
const seen = [];
function onOut(d) { seen.push(d); }
function run(call) { seen.length = 0; const answer = call(); return [answer, seen.join("")]; }
window.addEventListener("load", () => {
)";
  for (const Case& c : cases) script += std::string("  report(run(() => ") + c.call + "));\n";
  script += "});";
  Sandbox box("process-startrun");
  auto host = OpenReportingPage(box, "startrun.html", script);
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.expected) << c.call;
  EXPECT_TRUE(host->Running()) << host->Stderr();
}

TEST_F(ProcessE2E, AsyncStartRunAnswersAtOnceThenPostsStartBeforeOutputWithInputRead) {
  Sandbox box("process-async");
  auto host = OpenReportingPage(box, "async.html", R"(
const events = [];
let text = "", pid = "";
function onStart(p) { events.push("start"); pid = p; }
function onOut(d) {
  events.push("out");
  text += decode(d);
  if (text.endsWith("end\n"))
    report([events[0], text === pid + "\nx=1\ny=z\na+b+end\n", decode("a+b")]);
}
window.addEventListener("load", () => {
  const answer = SYS("AsyncStartRun", "sh -c 'echo $$; cat; echo \"a b end\"'", "", false,
                     "onStart", "onOut", '{"x":1,"y":"z"}');
  report("answer " + JSON.stringify(answer) + " " + events.length);
});
)");
  EXPECT_EQ(ReadReport(*host), "answer null 0") << host->Stderr();
  EXPECT_EQ(ReadReport(*host), R"(["start",true,"a+b"])") << host->Stderr();
}

TEST_F(ProcessE2E, StartRunExCallsBackLineByLineAndAnswersOneOrZero) {
  Sandbox box("process-startrunex");
  // Each output in one write, so the 1024-byte blocks fall where the test says.
  box.WriteFile("lines.py", R"(#!/usr/bin/env python3
import os, sys
args = dict(a.split("=", 1) for a in sys.argv[1:])
data = {"crlf": b"a\r\nb\n", "lflf": b"a\n\nb", "lfcr": b"a\n\rb\n",
        "border": b"x" * 1023 + b"\r\nb\n", "text": "é z".encode()}[args["mode"]]
os.write(1, data)
sys.exit(int(args.get("code", "0")))
)");
  fs::permissions(box.Root() / "lines.py", fs::perms::owner_all);
  const std::string program = (box.Root() / "lines.py").string();
  struct Case {
    const char* params;
    const char* expected;  // [answer, lines]; long lines as "x*LENGTH"
  } cases[] = {
      {R"({"mode":"crlf"})", R"([1,["a","b"]])"},
      {R"({"mode":"lflf"})", R"([1,["a","","b"]])"},
      {R"({"mode":"lfcr"})", R"([1,["a","b"]])"},
      {R"({"mode":"border"})", R"([1,["x*1023","","b"]])"},
      {R"({"mode":"text","code":2})", R"([0,["é z"]])"},
  };
  std::string script = R"(
const lines = [];
function onLine(l) { lines.push(l.length > 20 ? "x*" + l.length : l); }
function run(params) {
  lines.length = 0;
  return [SYS("StartRunEx", ")" +
                       program + R"(", "", false, "onLine", params), lines.slice()];
}
window.addEventListener("load", () => {
)";
  for (const Case& c : cases) script += std::string("  report(run('") + c.params + "'));\n";
  script += R"(  report(SYS("StartRunEx", "/no/such/program", "", false, "onLine", ""));
});)";
  auto host = OpenReportingPage(box, "runex.html", script);
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.expected) << c.params;
  EXPECT_EQ(ReadReport(*host), "false") << host->Stderr();
}

TEST_F(ProcessE2E, TerminateProcessEndsTheNamedChildOnlyAndFollowsTheIdRule) {
  // A process group the page will name by its negative id: it must survive.
  Child group({"/usr/bin/setsid", "/bin/sleep", "300"});
  ASSERT_TRUE(WaitUntil([&] { return getpgid(group.Pid()) == group.Pid(); }));
  Sandbox box("process-terminate");
  auto host = OpenReportingPage(box, "terminate.html",
                                R"(
function onStart(pid) {
  report(pid);
  report([SYS("TerminateProcess", Number(pid)), typeof SYS("TerminateProcess", 4),
          typeof SYS("TerminateProcess", 0), SYS("TerminateProcess", 2147483000),
          SYS("TerminateProcess", -)" +
                                    std::to_string(group.Pid()) +
                                    R"()]);
}
window.addEventListener("load", () => {
  SYS("AsyncStartRun", "sleep 300", "", false, "onStart", "onOut");
});
)");
  const std::string pidText = ReadReport(*host);
  const pid_t pid = static_cast<pid_t>(std::atol(pidText.c_str()));
  ASSERT_GT(pid, 0) << pidText << host->Stderr();
  EXPECT_EQ(ReadReport(*host), R"([true,"undefined","undefined",false,false])");
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
  EXPECT_TRUE(group.Running());
}

TEST_F(ProcessE2E, CallbacksOfARunReachOnlyTheMainWindowsPage) {
  Sandbox box("process-secondary");
  box.WriteFile("second.html", std::string(kReportPrelude) + R"(<script>
function onStart(p) { report("second got start"); }
function onOut(d) { report("second got " + JSON.stringify(decode(d))); }
window.addEventListener("load", () => {
  SYS("AsyncStartRun", "echo second", "", false, "onStart", "onOut");
  report("second started");
});
</script>)");
  const fs::path go = box.Root() / "go";
  auto host = OpenReportingPage(box, "main.html", R"(
function onStart(p) { report("main got start"); }
function onOut(d) {
  report("main got " + JSON.stringify(decode(d)));
  if (decode(d) === "main\n") setTimeout(() => report("end"), 1000);
}
window.addEventListener("load", () => {
  SYS("TestOpen", location.href.replace("main.html", "second.html"));
  // The test says go once the second page's run has ended; its records are
  // then on their way or released, and the main page runs its own when none
  // is left.
  const waitForSecond = setInterval(() => {
    if (SYS("StartRun", "test -e )" + go.string() + R"(") !== 0 || SYS("TestPending") !== 0) return;
    clearInterval(waitForSecond);
    SYS("AsyncStartRun", "echo main", "", false, "onStart", "onOut");
  }, 100);
});
)",
                                kDebugOn);
  ASSERT_EQ(ReadReport(*host), "second started") << host->Stderr();
  // Its worker posts everything before it traces the end of the run.
  ASSERT_TRUE(WaitUntil([&] { return host->StderrContains("AsyncStartRun over : 0"); }))
      << host->Stderr();
  std::ofstream(go).close();
  std::vector<std::string> reports;
  for (std::string r = ReadReport(*host); r != "end" && r != "<no report>"; r = ReadReport(*host)) {
    reports.push_back(r);
  }
  EXPECT_EQ(reports, (std::vector<std::string>{"main got start", R"(main got "main\n")"}))
      << host->Stderr();
}

TEST_F(ProcessE2E, FiftyRunsAtOnceEachDeliverTheirStartAndOutputOnce) {
  Sandbox box("process-fifty");
  auto host = OpenReportingPage(box, "fifty.html", R"(
const starts = new Set(), outputs = {};
let text = "";
function onStart(p) { starts.add(p); }
function onOut(d) {
  text += decode(d);
  const lines = text.split("\n");
  text = lines.pop();
  for (const l of lines) outputs[l] = (outputs[l] || 0) + 1;
  const names = Object.keys(outputs);
  if (names.length === 50) {
    const expected = Array.from({length: 50}, (_, i) => "run" + i).sort();
    report([starts.size, JSON.stringify(names.sort()) === JSON.stringify(expected),
            Object.values(outputs).every((n) => n === 1)]);
  }
}
window.addEventListener("load", () => {
  for (let i = 0; i < 50; ++i)
    SYS("AsyncStartRun", "sh -c 'sleep 1; echo run" + i + "'", "", false, "onStart", "onOut");
});
)");
  EXPECT_EQ(ReadReport(*host, std::chrono::seconds(120)), "[50,true,true]") << host->Stderr();
}

TEST_F(ProcessE2E, AFastChildAndASlowPageKeepTheHostsMemoryBoundedAndLoseNothing) {
  // 50 MiB as numbered lines of ten bytes. The page stalls for seconds at
  // its first piece and now and then later; the host must hold the child
  // back instead of queueing its output. The memory bound is a third of the
  // output (under half with the sanitizers' allocator, which holds on to
  // freed blocks), so a host that queued what the page had not yet taken
  // would exceed it; a healthy one stays a few MiB above idle.
  constexpr long kLines = 50L * 1024 * 1024 / 10;
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kGrowthBoundKiB = 24L * 1024;
#else
  constexpr long kGrowthBoundKiB = 16L * 1024;
#endif
  Sandbox box("process-flood");
  box.WriteFile("flood.py", R"(import sys
w = sys.stdout.buffer.write
for start in range(0, )" + std::to_string(kLines) +
                                R"(, 16384):
    w(b"".join(b"%09d\n" % i for i in range(start, start + 16384)))
)");
  std::map<std::string, std::string> env;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitized host keeps freed blocks in a quarantine of 256 MB before
  // reusing them; a small one leaves the host's own buffering to be measured.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=4";
#endif
  auto host = OpenReportingPage(box, "flood.html",
                                R"(
const total = )" + std::to_string(kLines * 10) +
                                    R"(;
let expected = 0, carry = "", bytes = 0, bad = "", calls = 0;
function stall(ms) { const until = Date.now() + ms; while (Date.now() < until) {} }
function onOut(d) {
  if (++calls === 1) stall(4000); else if (calls % 4000 === 0) stall(200);
  const piece = decode(d);
  bytes += piece.length;
  const lines = (carry + piece).split("\n");
  carry = lines.pop();
  for (const line of lines) {
    if (!bad && (line.length !== 9 || Number(line) !== expected))
      bad = "at line " + expected + ": " + line.slice(0, 20);
    ++expected;
  }
  if (bytes >= total) report(["done", bytes, expected, carry, bad]);
}
window.addEventListener("load", () => {
  report("idle");
  setTimeout(() => SYS("AsyncStartRun", "python3 )" +
                                    (box.Root() / "flood.py").string() +
                                    R"(", "", false, "", "onOut"), 500);
});
)",
                                env);
  ASSERT_EQ(ReadReport(*host), "idle") << host->Stderr();
  const long idle = StatusKiB(host->Pid(), "VmRSS");
  EXPECT_EQ(
      ReadReport(*host, std::chrono::seconds(280)),
      "[\"done\"," + std::to_string(kLines * 10) + "," + std::to_string(kLines) + ",\"\",\"\"]")
      << host->Stderr();
  const long peak = StatusKiB(host->Pid(), "VmHWM");
  std::cout << "host memory: idle " << idle << " KiB, peak " << peak << " KiB\n";
  ASSERT_GT(idle, 0);
  EXPECT_LT(peak - idle, kGrowthBoundKiB) << "idle " << idle << " KiB, peak " << peak << " KiB";
}

// A page whose output callback calls "StartRun" again nests one wait of the
// host per level; at about 1,200 levels the host's stack ran out and every
// window was gone. The call beyond the bound answers null with a trace, the
// levels unwind, and the host and its other windows carry on. "StartRunEx"
// shares the bound.
TEST_F(ProcessE2E, NestedRunsStopAtABoundAndTheHostCarriesOn) {
  Sandbox box("process-nesting");
  box.WriteFile("ticker.html", R"(<!doctype html><script>
let n = 0;
setInterval(() => SYS("TestReport", "tick " + (++n)), 100);
</script>)");
  auto host = OpenReportingPage(box, "nest.html", R"(
let depth = 0, deepest = 0, refused = 0;
function onOut(d) {
  depth++;
  deepest = Math.max(deepest, depth);
  if (SYS("StartRun", "echo x", "", false, "onOut") === null) refused++;
  depth--;
}
let exDepth = 0, exDeepest = 0, exRefused = 0;
function onLine(line) {
  exDepth++;
  exDeepest = Math.max(exDeepest, exDepth);
  if (SYS("StartRunEx", "echo", "", false, "onLine") === null) exRefused++;
  exDepth--;
}
window.addEventListener("load", () => {
  SYS("TestOpen", location.href.replace("nest.html", "ticker.html"));
  report(["run", SYS("StartRun", "echo x", "", false, "onOut"), deepest, refused]);
  report(["runex", SYS("StartRunEx", "echo", "", false, "onLine"), exDeepest, exRefused]);
  report(["again", SYS("StartRun", "sh -c 'exit 4'", "", false, "")]);
});
)",
                                kDebugOn);
  auto next = [&] {
    std::string r;
    do r = ReadReport(*host, std::chrono::seconds(120));
    while (r.rfind("tick ", 0) == 0);
    return r;
  };
  // The outermost call is level 1; its callback's call is level 2, and so on
  // up to 200; the 201st is refused.
  EXPECT_EQ(next(), R"(["run",0,200,1])") << host->Stderr().substr(0, 2000);
  EXPECT_EQ(next(), R"(["runex",1,200,1])");
  EXPECT_EQ(next(), R"(["again",4])");
  EXPECT_TRUE(host->StderrContains(
      "Error!StartRun,Exception:calls nested deeper than 200 levels in one page"));
  EXPECT_TRUE(host->StderrContains(
      "Error!StartRunEx,Exception:calls nested deeper than 200 levels in one page"));
  // The other window still answers.
  EXPECT_EQ(ReadReport(*host).rfind("tick ", 0), 0u);
  EXPECT_TRUE(host->Running());
}

}  // namespace
}  // namespace orvex::e2e
