// Local scripts and native calls from a page in the bridge test host: the
// page makes the calls and reports what it got with SYS("TestReport").
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "page_reports.h"

namespace orvex::e2e {
namespace {

// Opens a page in the test host that makes script and native calls, and compares what it reports
// with fixed texts. A test lists its calls as Case values, ReportingScript turns them into one
// load handler, and OpenReportingPage runs that page. The reports carry no label and are matched
// by position, so a test must read them in the order the page sends them. The cases of one test
// share a page and a host, which lets a later case show what an earlier one left behind.
class ScriptsE2E : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so no host is started where there is
  // no display.
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// Each case is one expression of the page; the page reports every answer as
// JSON, undefined as the text "undefined".
struct Case {
  // Pasted as it stands into report(show(...)), so it must be a single JavaScript expression
  // without a closing semicolon. It also labels a failed check.
  const char* call;
  // The exact JSON text, so the type shows: a number reads 42, while the text "42" keeps its
  // quotes.
  const char* expected;
};

// The prelude goes inside the load handler, ahead of the cases, so its constants are in scope for
// them and its own reports must be read first. Nothing catches exceptions here: a call that throws
// ends the handler, and the reports after it never come.
std::string ReportingScript(const std::string& prelude, const std::vector<Case>& cases) {
  std::string script = R"PAGE(
function show(v) { return v === undefined ? "undefined" : JSON.stringify(v); }
window.addEventListener("load", () => {
)PAGE" + prelude;
  // The case CallLocalScript(5) becomes the line report(show(CallLocalScript(5))); with show
  // giving undefined a text of its own, because JSON.stringify has none for it.
  for (const Case& c : cases) script += std::string("  report(show(") + c.call + "));\n";
  script += "});";
  return script;
}

// The second argument is an expression evaluated after the script, and Result is read when it is
// left out. CallLocalScript keeps numbers, booleans and texts as they are, gives a large BigInt as
// text, null for null, undefined and errors, and undefined for objects and arrays.
// ExecuteLocalScript answers in text instead, so 2 * 21 comes back as "42" with quotes.
TEST_F(ScriptsE2E, LocalScriptsAnswerByTheValuesTypeAndErrorsAnswerNullOrEmptyText) {
  // The PAGE delimiter is needed because some calls contain a closing parenthesis followed by a
  // quote, as in Error('boom')"), which would end a plain raw string early.
  const std::vector<Case> cases = {
      {R"PAGE(CallLocalScript("var Result = 6 * 7;"))PAGE", "42"},
      {R"PAGE(CallLocalScript("var Result = 2n ** 64n;"))PAGE", R"("18446744073709551616")"},
      {R"PAGE(CallLocalScript("var x = 1.5", "x"))PAGE", "1.5"},
      {R"PAGE(CallLocalScript("var Result = 2 ** 31"))PAGE", "2147483648"},
      {R"PAGE(CallLocalScript("var s = 'é'", "s", "JScript"))PAGE", R"("é")"},
      {R"PAGE(CallLocalScript("", "1 < 2"))PAGE", "true"},
      {R"PAGE(CallLocalScript("", "null"))PAGE", "null"},
      {R"PAGE(CallLocalScript("", "undefined"))PAGE", "null"},
      {R"PAGE(CallLocalScript("", "({a: 1})"))PAGE", "undefined"},
      {R"PAGE(CallLocalScript("", "[1, 2]"))PAGE", "undefined"},
      {R"PAGE(CallLocalScript(5))PAGE", "null"},
      {R"PAGE(CallLocalScript("var = ;"))PAGE", "null"},
      {R"PAGE(CallLocalScript("throw new Error('boom')"))PAGE", "null"},
      {R"PAGE(CallLocalScript("var Result = 1", "Result", "VBScript"))PAGE", "null"},
      {R"PAGE(SYS("ExecuteLocalScript", "var a = 2", "a * 21"))PAGE", R"("42")"},
      {R"PAGE(SYS("executelocalscript", "", "12345678901234567890n"))PAGE",
       R"("12345678901234567890")"},
      {R"PAGE(SYS("ExecuteLocalScript", "", "'x' + true"))PAGE", R"("xtrue")"},
      {R"PAGE(SYS("ExecuteLocalScript", "var = ;", "1"))PAGE", R"("")"},
      {R"PAGE(SYS("ExecuteLocalScript", "", "null"))PAGE", R"("")"},
  };
  Sandbox box("scripts-local");
  auto host = OpenReportingPage(box, "local.html", ReportingScript("", cases), {{"isDebug", "1"}});
  // A mismatch does not stop the loop, so the remaining reports are still read and stay in step
  // with their cases.
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.expected) << c.call;
  // Looked for only after the last report has been read, when the failing calls have already been
  // made.
  EXPECT_TRUE(host->StderrContains("Error!CallLocalScript,Exception:SyntaxError"))
      << host->Stderr();
  EXPECT_TRUE(host->StderrContains("Error!CallLocalScript,Exception:Error: boom"));
  // "ExecuteLocalScript" turns its errors into the empty text without a trace.
  EXPECT_FALSE(host->StderrContains("Error!JSCALL_SYS")) << host->Stderr();
}

TEST_F(ScriptsE2E, AScriptThatNeverEndsIsStoppedAndTheHostCarriesOn) {
  const std::vector<Case> cases = {
      {R"PAGE(CallLocalScript("while (true) {}"))PAGE", "null"},
      {R"PAGE(SYS("ExecuteLocalScript", "for (;;) {}", "1"))PAGE", R"("")"},
      {R"PAGE(CallLocalScript("var Result = 1"))PAGE", "1"},
  };
  Sandbox box("scripts-endless");
  // A limit of 500 ms keeps the two endless scripts short. The message checked below repeats the
  // number, which shows that this setting was the one applied.
  auto host = OpenReportingPage(box, "endless.html", ReportingScript("", cases),
                                {{"isDebug", "1"}, {"ORVEX_SCRIPT_TIME_LIMIT_MS", "500"}});
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.expected) << c.call;
  EXPECT_TRUE(host->StderrContains("the script ran longer than 500 ms")) << host->Stderr();
  // The third answer shows that calls work again after two stopped scripts; this adds that the
  // process has not ended since.
  EXPECT_TRUE(host->Running());
}

// A page's script that fills memory, or answers with more than the answer's
// limit, costs the host neither: the helper is stopped at the memory limit,
// the answer is refused, and the calls after them work.
TEST_F(ScriptsE2E, AMemoryBombAndAHugeAnswerAreStoppedAndTheHostCarriesOn) {
  // At eight bytes a number, each array of 100000 takes about 800 kB, so fewer than 400 rounds
  // pass 300 MB. The repeated text has 64 * 1024 * 1024 = 67108864 characters, four times the
  // answer limit of 16777216 bytes. The small scripts in between must succeed, which shows that a
  // stopped script does not spoil the next call.
  const std::vector<Case> cases = {
      {R"PAGE(CallLocalScript("var a = []; for (;;) a.push(new Array(100000).fill(1.5));"))PAGE",
       "null"},
      {R"PAGE(CallLocalScript("var Result = 6 * 7"))PAGE", "42"},
      {R"PAGE(CallLocalScript("var Result = 'x'.repeat(64 * 1024 * 1024)", "Result"))PAGE", "null"},
      {R"PAGE(SYS("ExecuteLocalScript", "var a = []; for (;;) a.push('y'.repeat(1 << 20) + a.length);", "1"))PAGE",
       R"("")"},
      {R"PAGE(CallLocalScript("var Result = 'ok'"))PAGE", R"("ok")"},
  };
  Sandbox box("scripts-memory");
  auto host = OpenReportingPage(box, "memory.html", ReportingScript("", cases),
                                {{"isDebug", "1"}, {"ORVEX_SCRIPT_MEMORY_LIMIT_MB", "300"}});
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.expected) << c.call;
  EXPECT_TRUE(host->StderrContains("the script used more than 300 MB of memory")) << host->Stderr();
  EXPECT_TRUE(host->StderrContains("the script's answer is larger than 16777216 bytes"));
  EXPECT_TRUE(host->Running());
}

// Library names, function names and kinds are matched without regard to case, so LIBC.so.6 and ABS
// find the entry registered as abs. Arguments are converted to the registered kind: the texts "2"
// and "0.5" reach pow as numbers and give the square root of 2. strlen counts 6 for héllo because
// é takes two bytes in UTF-8.
TEST_F(ScriptsE2E, NativeCallsReachTheCAndMathsLibrariesByRegisteredKinds) {
  // getpid is registered twice on purpose of the check that a repeat does no harm, and its report
  // comes before those of the cases.
  const std::string prelude = R"PAGE(
  RegisterWinApi("libc.so.6", "strlen", ["STRING"], "INT");
  RegisterWinApi("libc.so.6", "abs", ["int"], "int");
  RegisterWinApi("libc.so.6", "getpid", [], "INT");
  RegisterWinApi("libc.so.6", "getpid", [], "INT");
  RegisterWinApi("libc.so.6", "getenv", ["pstr"], "STRING");
  RegisterWinApi("msvcrt.dll", "getenv", ["STRING"], "STRING");
  RegisterWinApi("libm.so.6", "pow", ["DOUBLE", "DOUBLE"], "DOUBLE");
  RegisterWinApi("libm.so.6", "floor", ["DOUBLE"], "DOUBLE");
  report(show(CallWinApi("libc.so.6", "getpid")));
)PAGE";
  // The last four cases depend on their order. Registering ABS replaces the entry for abs, so the
  // call finds no function and answers false, the empty value of BOOL. Registering abs again
  // restores the name, and 42, being non-zero, becomes true.
  const std::vector<Case> cases = {
      {R"PAGE(CallWinApi("libc.so.6", "strlen", ["héllo"]))PAGE", "6"},
      {R"PAGE(CallWinApi("LIBC.so.6", "ABS", [-42]))PAGE", "42"},
      {R"PAGE(CallWinApi("libc.so.6", "getenv", ["ORVEX_E2E_VALUE"]))PAGE", R"("value é")"},
      {R"PAGE(CallWinApi("msvcrt.dll", "getenv", ["ORVEX_E2E_NONE"]))PAGE", R"("")"},
      {R"PAGE(CallWinApi("libm.so.6", "pow", ["2", "0.5"]))PAGE", "1.4142135623730951"},
      {R"PAGE(CallWinApi("libm.so.6", "floor", [-2.5]))PAGE", "-3"},
      {R"PAGE(RegisterWinApi("libc.so.6", "ABS", ["INT"], "BOOL"))PAGE", "null"},
      // The second description replaced the first: a BOOL result, and the
      // name ABS, which the C library (case-sensitive, as Linux is) lacks.
      {R"PAGE(CallWinApi("libc.so.6", "abs", ["-42"]))PAGE", "false"},
      {R"PAGE(RegisterWinApi("libc.so.6", "abs", ["INT"], "BOOL"))PAGE", "null"},
      {R"PAGE(CallWinApi("libc.so.6", "abs", ["-42"]))PAGE", "true"},
  };
  Sandbox box("scripts-native-libc");
  auto host = OpenReportingPage(box, "libc.html", ReportingScript(prelude, cases),
                                {{"ORVEX_E2E_VALUE", "value é"}});
  // The prelude's report is read first. Its equality with the host's process id shows that native
  // calls run inside the host process itself.
  EXPECT_EQ(ReadReport(*host), std::to_string(host->Pid())) << host->Stderr();
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.expected) << c.call;
}

// Results that a JavaScript number cannot hold exactly come back as text: 9007199254740993 is 2^53
// + 1 and is quoted, while 4294967295 stays a number. INT wraps at 32 bits, and "0x1000" is read
// as hexadecimal, so 4096 + 16 gives 4112. A function that cannot be found answers the empty value
// of its result kind, whereas a call that does not fit its registration answers null.
TEST_F(ScriptsE2E, NativeCallsCoverEveryKindAndEveryNullAnswer) {
  // The path is pasted unescaped into a JavaScript string, so it must contain no double quote or
  // backslash.
  const std::string lib = ORVEX_NATIVE_TESTLIB;
  // The call helper leaves the argument list out when none is given, because an empty list is not
  // the same: call("kinds_touched", []) answers null. The constant before is taken last, after the
  // registrations, as the starting value for the final case.
  const std::string prelude = "  const lib = \"" + lib + R"PAGE(";
  const reg = (name, kinds, result) => RegisterWinApi(lib, name, kinds, result);
  const call = (name, args) => args === undefined ? CallWinApi(lib, name) : CallWinApi(lib, name, args);
  reg("kinds_touched", [], "INT");
  reg("kinds_add_int", ["INT", "INT"], "INT");
  reg("kinds_add_int64", ["INT64", "INT64"], "INT64");
  reg("kinds_not", ["BOOL"], "BOOL");
  reg("kinds_upper", ["CHAR"], "CHAR");
  reg("kinds_next_wchar", ["WCHAR"], "WCHAR");
  reg("kinds_scale", ["DOUBLE", "DOUBLE"], "DOUBLE");
  reg("kinds_reverse", ["PSTR"], "PSTR");
  reg("kinds_wide_reverse", ["WSTRING"], "PWSTR");
  reg("kinds_null_text", [], "STRING");
  reg("kinds_high_address", [], "PVOID");
  reg("kinds_address_plus", ["PVOID", "INT"], "PVOID");
  reg("kinds_is_null", ["NoSuchKind"], "int");
  RegisterWinApi("kernel32.dll", "GetTickCount", [], "INT");
  RegisterWinApi("user32.dll", "MessageBoxW", ["PVOID", "WSTRING", "WSTRING", "INT"], "BOOL");
  RegisterWinApi("libc.so.6", "orvex_no_such_function", [], "STRING");
  RegisterWinApi(1, "kinds_touched", [], "INT");
  const before = call("kinds_touched");
)PAGE";
  // The final case proves that the null answers called nothing. Thirteen cases, from the first
  // kinds_add_int to kinds_is_null, run a function of the test library, and the count must have
  // risen by exactly 13. Adding or removing a successful library call means changing that number.
  const std::vector<Case> cases = {
      {R"PAGE(call("kinds_add_int", [2147483647, 1]))PAGE", "-2147483648"},
      {R"PAGE(call("kinds_add_int64", ["9007199254740992", "1"]))PAGE", R"("9007199254740993")"},
      {R"PAGE(call("kinds_add_int64", ["4294967296", "-1"]))PAGE", "4294967295"},
      {R"PAGE(call("kinds_not", ["true"]))PAGE", "false"},
      {R"PAGE(call("kinds_upper", ["q"]))PAGE", R"("Q")"},
      {R"PAGE(call("kinds_next_wchar", ["😀"]))PAGE", R"("😁")"},
      {R"PAGE(call("kinds_scale", [1.5, -4]))PAGE", "-6"},
      {R"PAGE(call("kinds_reverse", ["abc"]))PAGE", R"("cba")"},
      {R"PAGE(call("kinds_wide_reverse", ["aé😀"]))PAGE", R"("😀éa")"},
      {R"PAGE(call("kinds_null_text"))PAGE", R"("")"},
      {R"PAGE(call("kinds_high_address"))PAGE", R"("18446603336221196289")"},
      {R"PAGE(call("kinds_address_plus", ["0x1000", "16"]))PAGE", "4112"},
      {R"PAGE(call("kinds_is_null", ["ignored"]))PAGE", "1"},
      {R"PAGE(CallWinApi("kernel32.dll", "GetTickCount"))PAGE", "0"},
      {R"PAGE(CallWinApi("user32.dll", "MessageBoxW", ["0", "a", "b", "0"]))PAGE", "false"},
      {R"PAGE(CallWinApi("libc.so.6", "orvex_no_such_function"))PAGE", R"("")"},
      // Everything below answers null and calls nothing.
      {R"PAGE(call("kinds_add_int", [1]))PAGE", "null"},
      {R"PAGE(call("kinds_add_int", [1, 2, 3]))PAGE", "null"},
      {R"PAGE(call("kinds_add_int"))PAGE", "null"},
      {R"PAGE(call("kinds_add_int", "1,2"))PAGE", "null"},
      {R"PAGE(call("kinds_touched", []))PAGE", "null"},
      {R"PAGE(call("kinds_add_int", ["1", "one"]))PAGE", "null"},
      {R"PAGE(call("kinds_not_registered", []))PAGE", "null"},
      {R"PAGE(CallWinApi(1, "kinds_touched"))PAGE", "null"},
      {R"PAGE(CallWinApi("1", "kinds_touched"))PAGE", "null"},
      {R"PAGE(call("kinds_touched") - before)PAGE", "13"},
  };
  Sandbox box("scripts-native-kinds");
  auto host = OpenReportingPage(box, "kinds.html", ReportingScript(prelude, cases));
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.expected) << c.call;
  EXPECT_TRUE(host->Running());
}

}  // namespace
}  // namespace orvex::e2e
