// Local scripts in the real helper program: values as the engine gives
// them, errors, a fresh engine per call in the one helper kept ready, and
// scripts that never end, crash the helper, fill its memory or answer too
// much: each is stopped and the next call works.
#include "host/framework/process/local_script_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "host/core/log/program_location.h"

namespace orvex::process {
namespace {

using script::LocalScriptRequest;
using script::ScriptResult;
using Kind = ScriptResult::Kind;
using namespace std::chrono_literals;

class LocalScriptRunner : public ::testing::Test {
 protected:
  // The helper is found beside the program, as beside an installed host.
  void SetUp() override {
    SetProgramPathOverride(std::filesystem::path(ORVEX_RUNTIME_DIR) / "Orvex");
  }
  void TearDown() override { SetProgramPathOverride({}); }

  static ScriptResult Run(std::string script, std::string expression = "Result",
                          std::string language = "JavaScript",
                          std::chrono::milliseconds limit = 20s) {
    return RunLocalScript({std::move(script), std::move(expression), std::move(language)}, limit);
  }
};

TEST_F(LocalScriptRunner, ValuesAreClassifiedAsTheEngineHasThem) {
  struct Case {
    const char* script;
    const char* expression;
    Kind kind;
    std::string text;  // for the kinds that carry text
    double number;
  } cases[] = {
      {"var Result = 6 * 7;", "Result", Kind::Number, "", 42},
      {"", "1.5", Kind::Number, "", 1.5},
      {"", "2 ** 40", Kind::Number, "", 1099511627776.0},
      {"", "2n ** 64n", Kind::BigInt, "18446744073709551616", 0},
      {"", "-5n", Kind::BigInt, "-5", 0},
      {"BigInt.prototype.toString = () => 'x'; globalThis.typeof = 1;", "5n", Kind::BigInt, "5", 0},
      {"", "'a' + 'é'", Kind::String, "aé", 0},
      {"", "'a\\u0000b'", Kind::String, std::string("a\0b", 3), 0},
      {"", "true", Kind::Boolean, "", 0},
      {"", "null", Kind::Null, "", 0},
      {"", "undefined", Kind::Undefined, "", 0},
      {"var x = 1", "x = undefined", Kind::Undefined, "", 0},
      {"", "({a: 1})", Kind::Other, "[object Object]", 0},
      {"", "[1, 2]", Kind::Other, "1,2", 0},
      {"function f() {}", "f", Kind::Other, "function f() {}", 0},
      {"", "Symbol('s')", Kind::Other, "", 0},
  };
  for (const Case& c : cases) {
    const ScriptResult r = Run(c.script, c.expression);
    EXPECT_EQ(r.kind, c.kind) << c.expression << " " << r.text;
    if (c.kind == Kind::Number) {
      EXPECT_EQ(r.number, c.number) << c.expression;
    } else if (c.kind == Kind::String || c.kind == Kind::BigInt || c.kind == Kind::Other) {
      EXPECT_EQ(r.text, c.text) << c.expression;
    }
  }
  EXPECT_TRUE(Run("", "true").boolean);
  EXPECT_TRUE(std::isnan(Run("", "NaN").number));
}

TEST_F(LocalScriptRunner, ErrorsAndUnknownLanguagesAnswerAnError) {
  struct Case {
    const char* script;
    const char* expression;
    const char* language;
    const char* message;
  } cases[] = {
      {"var = ;", "Result", "JavaScript", "SyntaxError"},
      {"throw new Error('boom')", "Result", "JavaScript", "boom"},
      {"", "Result", "JavaScript", "ReferenceError"},
      {"var Result = 1", "Result +", "JavaScript", "SyntaxError"},
      {"var Result = 1", "Result", "VBScript", "unknown script language: VBScript"},
  };
  for (const Case& c : cases) {
    const ScriptResult r = Run(c.script, c.expression, c.language);
    EXPECT_EQ(r.kind, Kind::Error) << c.script;
    EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
  }
  const ScriptResult jscript = Run("var Result = 'j'", "Result", "jscript");
  EXPECT_EQ(jscript.kind, Kind::String);
  EXPECT_EQ(jscript.text, "j");
}

TEST_F(LocalScriptRunner, ScriptsAndAnswersLargerThanAPipeHoldCrossWhole) {
  const std::string text(300000, 'x');
  const ScriptResult r = Run("var Result = '" + text + "'", "Result + Result.length");
  EXPECT_EQ(r.kind, Kind::String);
  EXPECT_EQ(r.text, text + "300000");
}

TEST_F(LocalScriptRunner, EachCallStartsWithAFreshEngine) {
  ASSERT_EQ(Run("var leftover = 1; Object.prototype.polluted = 1;", "leftover").kind, Kind::Number);
  const ScriptResult r = Run("", "typeof leftover + ',' + typeof ({}).polluted");
  EXPECT_EQ(r.text, "undefined,undefined");
}

TEST_F(LocalScriptRunner, AScriptThatNeverEndsIsStoppedAtTheLimit) {
  for (const char* script :
       {"while (true) {}", "for (;;) { try { while (true) {} } catch (e) {} }"}) {
    const ScriptResult r = Run(script, "Result", "JavaScript", 300ms);
    EXPECT_EQ(r.kind, Kind::Error) << script;
    EXPECT_NE(r.text.find("longer than 300 ms"), std::string::npos) << r.text;
  }
  // Each stopped helper was killed and reaped: the only child left is the
  // fresh helper that took its place.
  const pid_t ready = LocalScriptHelperPid();
  ASSERT_GT(ready, 0);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), 0) << "one child, still running";
  kill(ready, SIGKILL);
  EXPECT_EQ(waitpid(ready, nullptr, 0), ready);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // The next call runs as usual.
  EXPECT_EQ(Run("var Result = 1").number, 1);
}

// The state of a process the test can see: R running, S sleeping, ...
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

TEST_F(LocalScriptRunner, OneHelperServesCallAfterCallWithNothingLeftOver) {
  ASSERT_EQ(Run("var Result = 1").number, 1);
  const pid_t helper = LocalScriptHelperPid();
  ASSERT_GT(helper, 0);
  for (int i = 0; i < 3; ++i) {
    const ScriptResult r =
        Run("var seen = typeof leftover + ',' + typeof ({}).polluted + ',' + typeof timer;"
            "globalThis.leftover = 1; Object.prototype.polluted = 1; var timer = 1;"
            "var Result = seen;");
    EXPECT_EQ(r.text, "undefined,undefined,undefined") << "call " << i;
  }
  EXPECT_EQ(LocalScriptHelperPid(), helper) << "the same helper answered every call";
}

// Each way a script can end its helper, and what the next call gets.
TEST_F(LocalScriptRunner, AfterATimeOutACrashOrAMemoryBombTheNextCallWorks) {
  ASSERT_EQ(Run("var Result = 1").number, 1);
  pid_t helper = LocalScriptHelperPid();

  // A time-out.
  EXPECT_NE(Run("while (true) {}", "Result", "JavaScript", 300ms).text.find("longer than 300 ms"),
            std::string::npos);
  EXPECT_EQ(Run("var Result = 2").number, 2);
  EXPECT_NE(LocalScriptHelperPid(), helper) << "a fresh helper after the time-out";
  helper = LocalScriptHelperPid();

  // A crash while the script runs: the helper is ended by a signal from
  // outside once it is busy with the endless loop. The helper may be a new
  // one still starting (one that grew too big retires after its call, as
  // under a sanitizer), and busy with that: the script is sent once it has
  // started and sleeps waiting for work, so being busy afterwards is the
  // script's doing.
  helper = LocalScriptHelperPid();
  const auto waitingForWork = [&] {
    for (int i = 0; i < 10; ++i) {
      if (ProcessState(helper) != 'S') return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  };
  const auto startedBy = std::chrono::steady_clock::now() + 30s;
  while (!waitingForWork()) ASSERT_LT(std::chrono::steady_clock::now(), startedBy);
  auto crashed = std::async(std::launch::async, [] { return Run("while (true) {}"); });
  while (ProcessState(helper) != 'R') std::this_thread::yield();
  kill(helper, SIGABRT);
  const ScriptResult crash = crashed.get();
  EXPECT_EQ(crash.kind, Kind::Error);
  EXPECT_NE(crash.text.find("ended without an answer (exit code 134)"), std::string::npos)
      << crash.text;
  EXPECT_EQ(Run("var Result = 3").number, 3);

  // A crash while the helper waits for work.
  helper = LocalScriptHelperPid();
  kill(helper, SIGABRT);
  EXPECT_EQ(waitpid(helper, nullptr, 0), helper) << "the test reaps it first";
  EXPECT_EQ(Run("var Result = 4").number, 4);

  // A memory bomb under a limit of 300 MB.
  const ScriptResult bomb =
      RunLocalScript({"var a = []; while (true) a.push(new Array(100000).fill(1.5));"}, 20s,
                     std::uint64_t{300} << 20);
  EXPECT_EQ(bomb.kind, Kind::Error);
  EXPECT_NE(bomb.text.find("used more than 300 MB of memory"), std::string::npos) << bomb.text;
  EXPECT_EQ(Run("var Result = 5").number, 5);
}

// The limit holds: the helper is stopped near it, long before it could hold
// what the script asks for. The test samples the helper's resident set from
// outside while the script runs.
TEST_F(LocalScriptRunner, TheMemoryLimitHolds) {
  constexpr std::uint64_t kLimit = std::uint64_t{200} << 20;
  ASSERT_EQ(Run("var Result = 1").number, 1);
  const pid_t pid = LocalScriptHelperPid();
  auto bomb = std::async(std::launch::async, [&] {
    return RunLocalScript({"var a = []; while (true) a.push('x'.repeat(1 << 20) + a.length);"}, 20s,
                          kLimit);
  });
  // Sampled as often as the host samples it, the helper's resident set never
  // goes far past the limit: the kill comes within a few milliseconds.
  std::uint64_t peak = 0;
  while (bomb.wait_for(1ms) != std::future_status::ready) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0, resident = 0;
    if (statm >> size >> resident)
      peak = std::max<std::uint64_t>(peak, resident * sysconf(_SC_PAGESIZE));
  }
  const ScriptResult r = bomb.get();
  EXPECT_NE(r.text.find("used more than 200 MB of memory"), std::string::npos) << r.text;
  EXPECT_LT(peak, kLimit + (std::uint64_t{200} << 20)) << "bytes resident at the peak";
}

TEST_F(LocalScriptRunner, AnAnswerOverTheSizeLimitIsAnErrorAndTheNextCallWorks) {
  const ScriptResult big = Run("var Result = 'x'.repeat(17 * 1024 * 1024)");
  EXPECT_EQ(big.kind, Kind::Error);
  EXPECT_EQ(big.text, "the script's answer is larger than 16777216 bytes");
  const ScriptResult fits = Run("var Result = 'y'.repeat(15 * 1024 * 1024)", "Result.length");
  EXPECT_EQ(fits.number, 15 * 1024 * 1024);
  EXPECT_EQ(Run("var Result = 'z'.repeat(1000)").text, std::string(1000, 'z'));
}

TEST_F(LocalScriptRunner, AMissingHelperAnswersAnError) {
  SetProgramPathOverride("/nonexistent-orvex-folder/Orvex");
  const ScriptResult r = Run("var Result = 1");
  EXPECT_EQ(r.kind, Kind::Error);
  EXPECT_NE(r.text.find("cannot start"), std::string::npos) << r.text;
}

}  // namespace
}  // namespace orvex::process
