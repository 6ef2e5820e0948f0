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
  EXPECT_EQ(reports,
            (std::vector<std::string>{"main got [a+b%2F%C3%A9]", "main got []", "pending 0"}))
      << host.Stderr();
}

TEST_F(BridgeE2E, ALargePostedCallbackAndALargeArgumentCrossingEachOtherBothComplete) {
  // The posted callback's script (400 KB) goes out while the page is still
  // busy, so the web process does not read it; the page then passes 3 MB.
  // Neither fits in the socket: each side must take in the other's bytes
  // while its own go out. The script reaches the page during the call and
  // runs after it has returned.
  Sandbox box("bridge-crossing");
  box.WriteFile("crossing.html", R"(<!doctype html><script>
function posted(d) { SYS("TestReport", "posted " + d.length); }
window.addEventListener("load", () => {
  const big = "x".repeat(3 * 1024 * 1024);
  SYS("TestPost", GetWindowHandle(), "posted", "y".repeat(400 * 1024));
  const until = Date.now() + 300;  // the host starts sending meanwhile
  while (Date.now() < until) {}
  SYS("TestReport", "call " + SYS("TestEcho", big)[0].length);
});
</script>)");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "crossing.html").string()});
  std::vector<std::string> reports;
  for (int i = 0; i < 2; ++i) reports.push_back(NextReport(host));
  EXPECT_EQ(reports, (std::vector<std::string>{"call " + std::to_string(3 * 1024 * 1024 + 7),
                                               "posted " + std::to_string(400 * 1024)}))
      << host.Stderr();
}

// Every kind of value both ways through the extension, and the globals
// behaving like the functions and properties pages take them for. Each case
// is one script expression; the page reports its JSON.
TEST_F(BridgeE2E, ValuesCrossInBothDirectionsAndGlobalsBehaveLikeFunctions) {
  struct Case {
    const char* name;
    const char* expression;
    const char* expected;  // JSON of the expression's value
  } cases[] = {
      {"text", R"(SYS("TestEcho", "é中😀", "a\u0000b", "lone\ud800", ""))",
       R"(["string:é中😀","string:a\u0000b","string:lone�","string:"])"},
      // Texts of the engine's 8-bit and 16-bit kinds, lone surrogates inside
      // and at either end, and a text longer than the engine encodes in one step.
      {"text kinds",
       R"(SYS("TestEcho", "café", "\udc00x\ud800y\ud83d", "😀é", ["café", "x\ud800", 1]))",
       R"(["string:café","string:�x�y�","string:😀é","array:[\"café\",\"x\\ud800\",1]"])"},
      {"long text", R"(SYS("TestEcho", "é".repeat(70000) + "\ud800")[0].length)", "70008"},
      {"scalars", R"(SYS("TestEcho", 1.5, -0, 1e300, NaN, true, false, null, undefined))",
       R"(["number:1.5","number:0","number:1e+300","number:null","boolean:true","boolean:false","null:","undefined:"])"},
      {"not carried", R"(SYS("TestEcho", () => 1, Symbol("s"), 10n))",
       R"(["undefined:","undefined:","undefined:"])"},
      {"objects",
       R"(SYS("TestEcho", [1, "x", null], {a: {b: [2]}}, new Date(0), cyclic, cyclicList))",
       R"(["array:[1,\"x\",null]","object:{\"a\":{\"b\":[2]}}","object:\"1970-01-01T00:00:00.000Z\"","object:{}","array:[]"])"},
      {"no arguments", R"(SYS("TestEcho"))", "[]"},
      {"answer text", R"(SYS("TestAnswer", "string", "é中😀\u0000!"))", R"("é中😀\u0000!")"},
      {"answer NUL inside", R"(SYS("TestAnswer", "nul").length)", "3"},
      {"answer not UTF-8", R"(SYS("TestAnswer", "not-utf8"))", R"("a��b")"},
      {"answer object", R"(SYS("TestAnswer", "object", '{"k":[1,{"m":true}]}').k[1].m)", "true"},
      {"answer array", R"(Array.isArray(SYS("TestAnswer", "array", "[1,2]")))", "true"},
      {"answer bad JSON", R"(SYS("TestAnswer", "object", "{bad"))", "null"},
      {"answer undefined", R"(typeof SYS("TestAnswer", "nothing"))", R"("undefined")"},
      {"function look",
       R"([typeof SYS, SYS.name, SYS instanceof Function, Object.keys(window).includes("SYS")])",
       R"(["function","SYS",true,true])"},
      {"call and apply",
       R"([SYS.call(null, "UnknownOp"), SYS.apply(null, ["UnknownOp"]), SYS.bind(null)("x")])",
       "[null,null,null]"},
      {"setter then getter",
       R"([(BottomMost = true, BottomMost), (BottomMost = false, BottomMost)])", "[true,false]"},
      {"getter taken out",
       R"(Object.getOwnPropertyDescriptor(window, "WindowHandle").get.call(null) === WindowHandle)",
       "true"},
      {"read-only property", R"((WindowHandle = 5, WindowHandle === GetWindowHandle()))", "true"},
  };
  std::string script =
      "const cyclic = {}; cyclic.self = cyclic;\n"
      "const cyclicList = []; cyclicList.push(cyclicList);\n"
      "function report(value) { SYS(\"TestReport\", value); }\n";
  for (const Case& c : cases)
    script += std::string("try { report(JSON.stringify(") + c.expression +
              ")); } catch (e) { report(\"threw \" + e); }\n";
  Sandbox box("bridge-values");
  box.WriteFile("values.html",
                "<!doctype html><meta charset=\"utf-8\"><script>\n" + script + "</script>");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / "values.html").string()});
  for (const Case& c : cases)
    EXPECT_EQ(NextReport(host), c.expected) << c.name << "\n" << host.Stderr();
}

TEST_F(BridgeE2E, PackagedPageHasTheBridgeAndARemoteFrameHasNone) {
  // The remote frame comes from a loopback server: an origin preload.json
  // does not list.
  Sandbox box("bridge-remote");
  box.WriteFile("remote/frame.html", R"(<!doctype html><script>
parent.postMessage("frame:" + typeof SYS + "," + typeof GetWindowHandle + "," + typeof WindowHandle, "*");
</script>)");
  Child server({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                "--directory", (box.Root() / "remote").string()});
  const auto banner = server.ReadLine();
  std::smatch port;
  ASSERT_TRUE(banner && std::regex_search(*banner, port, std::regex("port (\\d+)")))
      << server.Stderr();

  box.WriteFile("app/preload.json", R"({
  "version": "1.0.0.0",
  "MainWindow": { "url": "./web/index.html", "Left": 60, "Top": 60, "Width": 400, "Height": 300, "Title": "bridge" }
})");
  box.WriteFile("app/web/index.html", R"(<!doctype html><title>waiting</title>
<iframe src="http://127.0.0.1:)" + port[1].str() +
                                          R"(/frame.html"></iframe><script>
window.addEventListener("message", (e) => {
  document.title = "R:" + [typeof SYS, SYS("UnknownOp") === null, SYS("getversion") === "",
    GetWindowHandle() === WindowHandle, typeof AppPath, e.data, GetWindowHandle()].join("|");
});
</script>)");
  ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "build", (box.Root() / "app").string(),
                        (box.Resource() / "app.pkg").string()})
                .exitCode,
            0);
  box.InstallHost();

  Child orvex({box.Program().string()});
  const auto xid = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(xid) << orvex.Stderr();
  std::string caption;
  WaitUntil([&] {
    caption = WindowName(*xid);
    return caption.rfind("R:", 0) == 0;
  });
  EXPECT_EQ(caption, "R:function|true|true|true|string|frame:undefined,undefined,undefined|" +
                         std::to_string(*xid))
      << orvex.Stderr();
}

}  // namespace
}  // namespace orvex::e2e
