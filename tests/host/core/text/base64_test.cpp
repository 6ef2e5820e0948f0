/*
 * Checks Base64 decoding and encoding against literal pairs, refused texts and round trips.
 * Refusal is reported as std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/core/text/base64.h"

namespace orvex {
namespace {

std::string Decoded(std::string_view text) {
  const auto bytes = DecodeBase64(text);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, DecodesStandardBase64) {
  struct Case {
    const char* encoded;
    std::string decoded;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg", "foob"},  // unpadded
      {"Zm9vYmE=", "fooba"},
      {"Zm9v\r\nYmFy", "foobar"},  // line breaks from mail or a console
      {" +/+/ ", "\xfb\xff\xbf"},
      {"AAECAw==", std::string("\0\1\2\3", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.encoded), c.decoded) << c.encoded;
  }
}

TEST(Base64, RefusesMalformedText) {
  // A lone last character carries six bits, less than a byte. The others have characters from
  // outside the standard alphabet, such as the URL-safe - and _, or padding that is miscounted or
  // misplaced.
  for (const char* bad : {"Zm9v!", "Zm-9", "Z", "Zm9vY",
                          "Zg=", "Zg===", "Zg==Zg==", "=Zg=", "Zm9v=", "Zm_v", "\xC3\xA9"}) {
    EXPECT_THROW(DecodeBase64(bad), std::invalid_argument) << bad;
  }
}

TEST(Base64, EncodingRoundTrips) {
  std::vector<uint8_t> bytes;
  // Lengths 0 to 299 meet every remainder of three, and as 37 is odd the first 256 steps produce
  // every byte value.
  for (int n = 0; n < 300; ++n) {
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << n;
    bytes.push_back(static_cast<uint8_t>(n * 37 + 11));
  }
  EXPECT_EQ(EncodeBase64(std::vector<uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
}

}  // namespace
}  // namespace orvex
