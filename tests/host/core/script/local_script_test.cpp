// The local scripts' shared rules: the request a page's arguments make, the
// pipe's byte forms and frames, the answers, and the time and memory limit
// settings.
#include "host/core/script/local_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace orvex::script {
namespace {

using bridge::Value;
using bridge::ValueKind;
using bridge::ValueView;
using Kind = ScriptResult::Kind;

// Str and Num build the arguments a page would pass, leaving the fields that the kind does not use
// at zero, false or empty.
ValueView Str(std::string_view s) { return {ValueKind::String, 0, false, s}; }
ValueView Num(double n) { return {ValueKind::Number, n, false, {}}; }

// Wraps the arguments in a call context with fixed other values, so the cases differ in their
// arguments alone. An empty optional means that no request could be made.
std::optional<LocalScriptRequest> RequestOf(std::vector<ValueView> args) {
  bridge::CallContext ctx(1, 0, bridge::CallKind::Function, args, nullptr);
  return CallLocalScriptRequest(ctx);
}

TEST(LocalScriptRequest, DefaultsApplyUnlessTheLeadingArgumentsAreAllStrings) {
  EXPECT_FALSE(RequestOf({}));
  // A string in second place does not help: without a string first there is no script to run.
  EXPECT_FALSE(RequestOf({Num(1), Str("x")}));
  // Reading stops at the first argument that is not a string. With "s", 5, "JScript" the number
  // ends it, so the expression stays "Result" and the language stays "JavaScript" even though the
  // third argument is a string. With "s", "x", 1 the expression is taken and just the language
  // falls back.
  struct Case {
    std::vector<ValueView> args;
    const char* expression;
    const char* language;
  } cases[] = {
      {{Str("var Result = 1")}, "Result", "JavaScript"},
      {{Str("s"), Str("x + 1")}, "x + 1", "JavaScript"},
      {{Str("s"), Num(5)}, "Result", "JavaScript"},
      {{Str("s"), Str("x"), Str("JScript")}, "x", "JScript"},
      {{Str("s"), Num(5), Str("JScript")}, "Result", "JavaScript"},
      {{Str("s"), Str("x"), Num(1)}, "x", "JavaScript"},
  };
  for (const Case& c : cases) {
    const auto request = RequestOf(c.args);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->script, c.args[0].text);
    EXPECT_EQ(request->expression, c.expression);
    EXPECT_EQ(request->language, c.language);
  }
}

TEST(LocalScriptRequest, OnlyJavaScriptAndJScriptAreLanguages) {
  for (const char* ok : {"JavaScript", "javascript", "JScript", "JSCRIPT"})
    EXPECT_TRUE(IsScriptLanguage(ok)) << ok;
  // Case is ignored but the name must match whole: a trailing space is enough to refuse it, and
  // empty text is not read as the default language.
  for (const char* bad : {"VBScript", "", "ECMAScript", "JavaScript "})
    EXPECT_FALSE(IsScriptLanguage(bad)) << bad;
}

TEST(LocalScriptPipe, RequestsAndResultsRoundTripAndBrokenBytesAreRefused) {
  // The length 3 keeps the zero byte and the "b" after it. Built from the bare literal, the string
  // would end at "a" and the test would miss a form that stops at zero bytes.
  const LocalScriptRequest request{std::string("a\0b", 3), "Result", "JScript"};
  const std::string bytes = EncodeRequest(request);
  const auto back = DecodeRequest(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->script, request.script);
  EXPECT_EQ(back->expression, "Result");
  EXPECT_EQ(back->language, "JScript");
  // The bytes must be used up exactly. One byte less leaves a field short, and one byte more is
  // refused instead of ignored.
  EXPECT_FALSE(DecodeRequest(bytes.substr(0, bytes.size() - 1)));
  EXPECT_FALSE(DecodeRequest(bytes + "x"));

  // A number and a true flag are set although a BigInt answer is carried by its text, so that all
  // four fields are seen to survive the trip.
  const ScriptResult result{Kind::BigInt, 1.5, true, "123456789012345678901234567890"};
  const std::string encoded = EncodeResult(result);
  const auto decoded = DecodeResult(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, Kind::BigInt);
  EXPECT_EQ(decoded->number, 1.5);
  EXPECT_TRUE(decoded->boolean);
  EXPECT_EQ(decoded->text, result.text);
  EXPECT_FALSE(DecodeResult(""));
  EXPECT_FALSE(DecodeResult(encoded.substr(0, encoded.size() - 1)));
  // The kind travels in the first byte. The value 99 matches no kind and must be refused, not cast
  // into the enumeration.
  std::string badKind = encoded;
  badKind[0] = 99;
  EXPECT_FALSE(DecodeResult(badKind));
}

TEST(LocalScriptAnswers, CallLocalScriptConvertsByType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Two cases are easy to mix up: Undefined becomes Null, while Other becomes Undefined, and both
  // print as "null". NaN prints as "null" too but keeps the kind Number. A BigInt becomes a string
  // because 9007199254740993 is 2^53 + 1, which a double cannot hold.
  struct Case {
    ScriptResult result;
    const char* json;
    ValueKind kind;
  } cases[] = {
      {{Kind::Undefined, 0, false, ""}, "null", ValueKind::Null},
      {{Kind::Null, 0, false, "null"}, "null", ValueKind::Null},
      {{Kind::Number, 42, false, "42"}, "42", ValueKind::Number},
      {{Kind::Number, -2147483648.0, false, ""}, "-2147483648", ValueKind::Number},
      {{Kind::Number, 2147483648.0, false, ""}, "2147483648", ValueKind::Number},
      {{Kind::Number, 1.5, false, ""}, "1.5", ValueKind::Number},
      {{Kind::Number, -0.0, false, ""}, "0", ValueKind::Number},
      {{Kind::Number, nan, false, ""}, "null", ValueKind::Number},
      {{Kind::String, 0, false, "text"}, "\"text\"", ValueKind::String},
      {{Kind::BigInt, 0, false, "9007199254740993"}, "\"9007199254740993\"", ValueKind::String},
      {{Kind::Boolean, 0, true, "true"}, "true", ValueKind::Boolean},
      {{Kind::Boolean, 0, false, "false"}, "false", ValueKind::Boolean},
      {{Kind::Other, 0, false, "[object Object]"}, "null", ValueKind::Undefined},
  };
  for (const Case& c : cases) {
    const Value v = ToCallLocalScriptAnswer(c.result);
    EXPECT_EQ(v.kind(), c.kind) << c.json;
    EXPECT_EQ(v.ToJson(), c.json);
  }
  // Checked apart from the table because 0.0 and -0.0 compare equal; the sign bit is what shows
  // that the minus was dropped.
  EXPECT_FALSE(std::signbit(ToCallLocalScriptAnswer({Kind::Number, -0.0, false, ""}).number()));
  // A script error leaves as an exception here, while ToExecuteLocalScriptText turns the same kind
  // into empty text.
  EXPECT_THROW(ToCallLocalScriptAnswer({Kind::Error, 0, false, "SyntaxError: x"}),
               std::runtime_error);
}

TEST(LocalScriptAnswers, ExecuteLocalScriptAnswersText) {
  // Null gives empty text even though its own text is "null". Numbers are formatted from the
  // number field, as their text is empty in these rows: 1e21 gives "1e+21", and 0.1 gives its
  // short form, not the longer digits of the stored double.
  struct Case {
    ScriptResult result;
    const char* text;
  } cases[] = {
      {{Kind::Undefined, 0, false, ""}, ""},
      {{Kind::Null, 0, false, "null"}, ""},
      {{Kind::Error, 0, false, "ReferenceError"}, ""},
      {{Kind::Number, 42, false, ""}, "42"},
      {{Kind::Number, 1e21, false, ""}, "1e+21"},
      {{Kind::Number, 0.1, false, ""}, "0.1"},
      {{Kind::Boolean, 0, true, ""}, "true"},
      {{Kind::String, 0, false, "é"}, "é"},
      {{Kind::BigInt, 0, false, "12345678901234567890"}, "12345678901234567890"},
      {{Kind::Other, 0, false, "1,2"}, "1,2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToExecuteLocalScriptText(c.result), c.text) << c.text;
}

TEST(LocalScriptTimeLimit, TenSecondsUnlessTheSettingHoldsMilliseconds) {
  {
    // The inner block ends this override before the loop below sets the same variable again.
    testing::ScopedEnv unset("ORVEX_SCRIPT_TIME_LIMIT_MS", nullptr);
    EXPECT_EQ(ScriptTimeLimit().count(), 10000);
  }
  // The whole text must be a positive number. "1s" is not read as 1, and zero or a negative value
  // gives the default, so neither switches the limit off.
  const std::pair<const char*, long> cases[] = {
      {"250", 250}, {"0", 10000}, {"-5", 10000}, {"1s", 10000}, {"", 10000}};
  for (const auto& [text, ms] : cases) {
    testing::ScopedEnv set("ORVEX_SCRIPT_TIME_LIMIT_MS", text);
    EXPECT_EQ(ScriptTimeLimit().count(), ms) << text;
  }
}

TEST(LocalScriptMemoryLimit, OneGibibyteUnlessTheSettingHoldsMegabytes) {
  {
    testing::ScopedEnv unset("ORVEX_SCRIPT_MEMORY_LIMIT_MB", nullptr);
    EXPECT_EQ(ScriptMemoryLimit(), std::uint64_t{1} << 30);
  }
  // The setting is shifted by 20 bits, so 300 becomes 314572800 bytes. The twenty-digit value does
  // not fit in 64 bits and gives the default, where a wrapped or clamped number would set a limit
  // nobody asked for.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"300", std::uint64_t{300} << 20}, {"0", std::uint64_t{1} << 30},
      {"-5", std::uint64_t{1} << 30},    {"1GB", std::uint64_t{1} << 30},
      {"", std::uint64_t{1} << 30},      {"99999999999999999999", std::uint64_t{1} << 30}};
  for (const auto& [text, bytes] : cases) {
    testing::ScopedEnv set("ORVEX_SCRIPT_MEMORY_LIMIT_MB", text);
    EXPECT_EQ(ScriptMemoryLimit(), bytes) << text;
  }
}

TEST(LocalScriptPipe, FramesArriveWholeInPiecesAndOversizedOnesAreRefusedEarly) {
  // The first frame carries a flag and the second is encoded without one, which must arrive as 0.
  // The 70000 bytes also need a length wider than 16 bits.
  const std::string first = EncodeFrame("one", kRetiring);
  const std::string second = EncodeFrame(std::string(70000, 'x'));
  const std::string stream = first + second;
  std::string buffer;
  std::vector<Frame> frames;
  bool tooLarge = false;
  // Byte by byte for the first frame, in large pieces for the second.
  for (std::size_t i = 0; i < stream.size();) {
    // One byte at a time covers each split inside the header and the message. Near the end append
    // takes what is left, while i may pass the stream's size, which ends the loop.
    const std::size_t piece = i < first.size() ? 1 : 4096;
    buffer.append(stream, i, piece);
    i += piece;
    while (auto frame = TakeFrame(buffer, 100000, tooLarge)) frames.push_back(*frame);
    // TakeFrame gives nothing both for an unfinished frame and for one over the limit; this flag
    // tells them apart, so waiting for more bytes must leave it false.
    EXPECT_FALSE(tooLarge);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].message, "one");
  EXPECT_EQ(frames[0].flags, kRetiring);
  EXPECT_EQ(frames[1].message, std::string(70000, 'x'));
  EXPECT_EQ(frames[1].flags, 0);
  // TakeFrame removes what it returns from the front of the buffer, so two whole frames leave
  // nothing behind.
  EXPECT_TRUE(buffer.empty());

  // Only the header of a frame over the limit has arrived: refused already.
  buffer = EncodeFrame(std::string(2000, 'y')).substr(0, kFrameHeaderSize);
  // The message is 2000 bytes against a limit of 1999. The length in the header is enough to
  // refuse it, so a reader need not store the message first.
  EXPECT_FALSE(TakeFrame(buffer, 1999, tooLarge));
  EXPECT_TRUE(tooLarge);
}

}  // namespace
}  // namespace orvex::script
