// Which addresses may use the bridge.
#include <gtest/gtest.h>

#include "host/wire/trust.h"

namespace orvex::bridge {
namespace {

// One policy runs over the whole table. The package and file rows are accepted without an entry in
// the list, while the http and https rows need scheme, host and port to agree with an entry.
TEST(Trust, PackageSchemeFilesAndListedOrigins) {
  TrustPolicy policy;
  // Upper-case letters, a default port or a trailing slash in an entry must not prevent a match:
  // the last entry, written with port 443, has to admit the same host without a port.
  policy.origins = {"https://App.Example.com", "http://localhost:8080",
                    "https://port.example:443/"};
  struct Case {
    const char* uri;
    bool trusted;
  } cases[] = {
      {"orvex://app/home/u/app/resource/web/index.html", true},
      {"ORVEX://app/x", true},
      // The package answers under its one host only; others are other origins.
      {"orvex:///home/u/app/resource/web/index.html", false},
      {"orvex://localhost/x", false},
      {"orvex://APP/x", false},
      {"orvex://app:80/x", false},
      {"orvex://x@app/x", false},
      {"orvex:app/x", false},
      {"file:///tmp/page.html", true},
      {"https://app.example.com/index.html", true},
      {"https://app.example.com:443/a?b#c", true},
      {"https://user:pw@app.example.com/", true},
      {"http://app.example.com/", false},  // other scheme
      {"https://app.example.com.evil.net/", false},
      {"https://evil.net/?https://app.example.com", false},
      {"http://localhost:8080/x", true},
      {"http://localhost/x", false},  // other port
      {"https://port.example/", true},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"", false},
      {"orvexx:///x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrustedUri(c.uri, policy), c.trusted) << c.uri;
  // With an empty list, the host accepted above is refused.
  EXPECT_FALSE(IsTrustedUri("https://app.example.com/", TrustPolicy{}));
}

TEST(Trust, OriginOfNormalises) {
  // 443 is the default port of https, so it drops out; 8000 below stays, as http defaults to 80.
  EXPECT_EQ(OriginOf("HTTPS://Example.COM:443/path"), "https://example.com");
  EXPECT_EQ(OriginOf("http://[::1]:8000/"), "http://[::1]:8000");
  EXPECT_EQ(OriginOf("http://[::1]/"), "http://[::1]");
  // Schemes without a web origin give an empty string.
  EXPECT_EQ(OriginOf("file:///x"), "");
  EXPECT_EQ(OriginOf("mailto:a@b"), "");
}

}  // namespace
}  // namespace orvex::bridge
