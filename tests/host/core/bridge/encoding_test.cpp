// Callback data encoding and the scripts that call page functions by name.
#include <gtest/gtest.h>

#include "host/core/bridge/callback_encoding.h"

namespace orvex::bridge {
namespace {

// Encoding works byte by byte on UTF-8, so é becomes two escapes, %C3%A9, with upper-case hex
// digits. A space turns into "+", which is why a literal "+" has to become %2B: otherwise the two
// could not be told apart after decoding.
TEST(EncodeCallbackData, KeepsTheMarkSetAndEncodesTheRest) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"!$'()*-.@_", "!$'()*-.@_"},
      {"a b", "a+b"},
      {"/", "%2F"},
      {"\"", "%22"},
      {"\xC3\xA9", "%C3%A9"},  // é
      {"+", "%2B"},
      {"%", "%25"},
      {"~", "%7E"},
      {"line\r\n", "line%0D%0A"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
      {"C:\\x y/z?a=1&b=2#", "C%3A%5Cx+y%2Fz%3Fa%3D1%26b%3D2%23"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeCallbackData(c.text), c.encoded) << c.text;
}

// At 5000 and 400 characters, a fixed-size buffer anywhere in the encoder or the script builder
// would show up as a cut or missing tail.
TEST(EncodeCallbackData, LongDataIsCarriedWhole) {
  const std::string data(5000, 'x');
  EXPECT_EQ(EncodeCallbackData(data), data);
  const std::string name(400, 'f');
  EXPECT_EQ(BuildPostedCallbackScript(name, data), name + "(\"" + data + "\")");
}

// The exec form ends in a semicolon and the posted form does not. Neither encodes its data:
// "a+b%2F" passes through unchanged, so encoding is a separate step for the caller.
TEST(CallbackScripts, BuildNameCallsWithStringLiterals) {
  EXPECT_EQ(BuildExecCallbackScript("onLine", "ok"), "onLine(\"ok\");");
  // The control byte 0x01 comes out as the four characters \x01, while newline and tab get their
  // short escapes. A raw newline would end the string literal and break the script.
  EXPECT_EQ(BuildExecCallbackScript("f", "a\"b\\c\nd\te\x01"), "f(\"a\\\"b\\\\c\\nd\\te\\x01\");");
  // U+2028 counts as a line terminator in older JavaScript string literals, so it is written as an
  // escape although it is valid UTF-8.
  EXPECT_EQ(BuildExecCallbackScript("f", "x\xE2\x80\xA8y"), "f(\"x\\u2028y\");");
  EXPECT_EQ(BuildPostedCallbackScript("onDone", ""), "onDone(\"\")");
  EXPECT_EQ(BuildPostedCallbackScript("onOut", "a+b%2F"), "onOut(\"a+b%2F\")");
  // Data that was not encoded still cannot leave the string.
  EXPECT_EQ(BuildPostedCallbackScript("cb", "\");evil(\""), "cb(\"\\\");evil(\\\"\")");
}

// The name goes into the script unquoted, so it must be a dotted path of ASCII identifiers. Empty
// segments, as in "a..b", and segments starting with a digit, as in "a.9b", are refused.
TEST(CallbackScripts, OnlyIdentifierPathsAreCalled) {
  struct Case {
    const char* name;
    bool callable;
  } cases[] = {
      {"onDone", true},   {"app.jobs.onDone", true},
      {"$_x9.y_$", true}, {"", false},
      {"a..b", false},    {".a", false},
      {"a.", false},      {"9a", false},
      {"a.9b", false},    {"IO(\"WriteFile\", \"/tmp/x\", \"y\"); void", false},
      {"f(1)", false},    {"a[0]", false},
      {"a b", false},     {"a;b", false},
      {"a\nb", false},    {"caf\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCallbackName(c.name), c.callable) << c.name;
    // An empty script is how a builder reports a refused name, and all three builders must agree
    // with IsCallbackName.
    EXPECT_EQ(BuildPostedCallbackScript(c.name, "1").empty(), !c.callable) << c.name;
    EXPECT_EQ(BuildExecCallbackScript(c.name, "1").empty(), !c.callable) << c.name;
    EXPECT_EQ(BuildNoticeScript(c.name, "1").empty(), !c.callable) << c.name;
  }
}

// A notice that parses as exactly one JSON value is pasted in as it stands, outer spaces included;
// anything else becomes a quoted string. Thus "42" arrives as a number, while "1,2" stays one
// string argument instead of turning into two.
TEST(CallbackScripts, ANoticeIsOneJsonValueOrAString) {
  struct Case {
    const char* notice;
    const char* script;
  } cases[] = {
      {R"({"method":"OnSystemTimeChanged"})", R"(r({"method":"OnSystemTimeChanged"}))"},
      {R"( [1, "a"] )", R"(r( [1, "a"] ))"},
      {"42", "r(42)"},
      {R"("text")", R"(r("text"))"},
      {"null", "r(null)"},
      // Not one JSON value: a string, whatever it holds.
      {"hello", R"(r("hello"))"},
      {"", R"(r(""))"},
      {R"(0);IO("WriteFile","/tmp/x","y");(0)", R"(r("0);IO(\"WriteFile\",\"/tmp/x\",\"y\");(0"))"},
      {R"({"a":1}{"b":2})", R"(r("{\"a\":1}{\"b\":2}"))"},
      {R"({"a":1});evil({)", R"(r("{\"a\":1});evil({"))"},
      {"1,2", R"(r("1,2"))"},
      {"function(){}", R"(r("function(){}"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildNoticeScript("r", c.notice), c.script) << c.notice;
  // Deep nesting is still one JSON value to a parser that keeps its own stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // With 100000 levels open at once, a check that recursed per level could exhaust the call stack.
  EXPECT_EQ(BuildNoticeScript("r", deep), "r(" + deep + ")");
}

}  // namespace
}  // namespace orvex::bridge
