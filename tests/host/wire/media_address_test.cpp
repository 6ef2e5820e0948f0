#include "host/wire/media_address.h"

#include <gtest/gtest.h>

namespace orvex::bridge {
namespace {

TEST(MediaAddress, PutsThePackagePathBehindTheEndpoint) {
  const std::string endpoint = "http://127.0.0.1:4000/s3cr3t";
  struct Case {
    const char* uri;
    const char* expected;  // nullptr: no address
  } cases[] = {
      {"orvex://app/srv/app/v.webm", "http://127.0.0.1:4000/s3cr3t/srv/app/v.webm"},
      {"ORVEX://APP/a%20b/c.ogg", "http://127.0.0.1:4000/s3cr3t/a%20b/c.ogg"},
      {"orvex://app/v.webm?x=1#t=2", "http://127.0.0.1:4000/s3cr3t/v.webm"},
      {"orvex://app/v.webm#t=2", "http://127.0.0.1:4000/s3cr3t/v.webm"},
      {"orvex://other/v.webm", nullptr},
      {"orvex://app", nullptr},
      {"file:///v.webm", nullptr},
      {"http://app/v.webm", nullptr},
      {"orvex://app/a b.webm", nullptr},
      {"orvex://app/a\r\nX: y", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto address = MediaEndpointAddress(c.uri, endpoint);
    if (c.expected == nullptr) {
      EXPECT_FALSE(address.has_value());
    } else {
      ASSERT_TRUE(address.has_value());
      EXPECT_EQ(*address, c.expected);
    }
  }
  EXPECT_FALSE(MediaEndpointAddress("orvex://app/v.webm", "").has_value());
}

}  // namespace
}  // namespace orvex::bridge
