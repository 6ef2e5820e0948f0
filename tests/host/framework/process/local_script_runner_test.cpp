// Local scripts in the real helper program: values as the engine gives
// them, errors, a fresh engine per call, and a script that never ends.
#include "host/framework/process/local_script_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>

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
  // Each stopped helper was killed and reaped: this process has no child left.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // The next call runs as usual.
  EXPECT_EQ(Run("var Result = 1").number, 1);
}

TEST_F(LocalScriptRunner, AMissingHelperAnswersAnError) {
  SetProgramPathOverride("/nonexistent-orvex-folder/Orvex");
  const ScriptResult r = Run("var Result = 1");
  EXPECT_EQ(r.kind, Kind::Error);
  EXPECT_NE(r.text.find("cannot start"), std::string::npos) << r.text;
}

}  // namespace
}  // namespace orvex::process
