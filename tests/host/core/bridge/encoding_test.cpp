// Callback data encoding and the scripts that call page functions by name.
#include <gtest/gtest.h>

#include "host/core/bridge/callback_encoding.h"

namespace orvex::bridge {
namespace {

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

TEST(EncodeCallbackData, LongDataIsCarriedWhole) {
  const std::string data(5000, 'x');
  EXPECT_EQ(EncodeCallbackData(data), data);
  const std::string name(400, 'f');
  EXPECT_EQ(BuildPostedCallbackScript(name, data), name + "(\"" + data + "\")");
}

TEST(CallbackScripts, BuildNameCallsWithStringLiterals) {
  EXPECT_EQ(BuildExecCallbackScript("onLine", "ok"), "onLine(\"ok\");");
  EXPECT_EQ(BuildExecCallbackScript("f", "a\"b\\c\nd\te\x01"), "f(\"a\\\"b\\\\c\\nd\\te\\x01\");");
  EXPECT_EQ(BuildExecCallbackScript("f", "x\xE2\x80\xA8y"), "f(\"x\\u2028y\");");
  EXPECT_EQ(BuildPostedCallbackScript("onDone", ""), "onDone(\"\")");
  EXPECT_EQ(BuildPostedCallbackScript("onOut", "a+b%2F"), "onOut(\"a+b%2F\")");
  // Data that was not encoded still cannot leave the string.
  EXPECT_EQ(BuildPostedCallbackScript("cb", "\");evil(\""), "cb(\"\\\");evil(\\\"\")");
}

}  // namespace
}  // namespace orvex::bridge
