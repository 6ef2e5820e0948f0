// Percent-encoding for addresses: what stays and what is encoded.
#include "host/wire/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex::bridge {
namespace {

TEST(PercentEncoding, KeepsUnreservedBytesAndEncodesEveryOther) {
  // `text` is a `std::string` so that the row with an embedded NUL can give its length; a plain
  // literal would end at "a". Bytes are encoded one by one, so a three-byte character becomes
  // three escapes.
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"/run/user/1000/orvex bridge", "%2Frun%2Fuser%2F1000%2Forvex%20bridge"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xe4\xb8\xad", "%E4%B8%AD"},
      {"%", "%25"},
      {"\xff", "%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncoded(c.text), c.encoded) << c.encoded;
}

TEST(PercentEncoding, AppendsWithTheCallersRule) {
  std::string out = "orvex://app";
  // The rule applies just to the appended text: the ":" already in `out` stays as it is.
  AppendPercentEncoded(out, "/a b/c", [](unsigned char c) { return c == '/' || IsUnreserved(c); });
  EXPECT_EQ(out, "orvex://app/a%20b/c");
}

}  // namespace
}  // namespace orvex::bridge
