/*
 * Checks the path of a media request from address to answer. A package address is first turned
 * into one under the endpoint, then split into where to connect (a loopback port or a Unix socket
 * path) and the target to ask for, and finally the answer's head gives a status and the full size
 * of the media. The target stays percent-encoded throughout, while the socket path is decoded.
 */
#include "host/wire/media_address.h"

#include <gtest/gtest.h>

namespace orvex::bridge {
namespace {

TEST(MediaAddress, PutsThePackagePathBehindTheEndpoint) {
  const std::string endpoint = "http://127.0.0.1:4000/s3cr3t";
  // Scheme and host match in either case, and the path is copied with its escapes untouched,
  // without query or fragment. A raw space or line break in the path gives no address.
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

namespace orvex::bridge {
namespace {

TEST(MediaAddress, SplitsOnlyLoopbackAddresses) {
  const auto split = SplitLoopbackAddress("http://127.0.0.1:4000/s3cr3t/a%20b.webm");
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->port, 4000);
  EXPECT_EQ(split->target, "/s3cr3t/a%20b.webm");
  // One rule broken per entry: a host name, no port, port 0, a port above 65535, a letter in the
  // port, another scheme, no target.
  for (const char* other : {"http://localhost:4000/x", "http://127.0.0.1/x", "http://127.0.0.1:0/x",
                            "http://127.0.0.1:65536/x", "http://127.0.0.1:4a/x",
                            "https://127.0.0.1:4000/x", "http://127.0.0.1:4000"})
    EXPECT_FALSE(SplitLoopbackAddress(other).has_value()) << other;
}

TEST(MediaAddress, SplitsUnixSocketAddresses) {
  // Slashes in the socket path are encoded, so the first plain "/" after the prefix marks where
  // the target begins.
  const std::string prefix = UnixEndpointPrefix("/run/user/1000/orvex-bridge-a b%/media.sock");
  EXPECT_EQ(prefix, "unix:%2Frun%2Fuser%2F1000%2Forvex-bridge-a%20b%25%2Fmedia.sock");
  const auto split = SplitLoopbackAddress(prefix + "/s3cr3t/a%20b.webm");
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->socketPath, "/run/user/1000/orvex-bridge-a b%/media.sock");
  EXPECT_EQ(split->target, "/s3cr3t/a%20b.webm");
  // In order: an empty socket path, no target, an escape cut short, one that is not hex, and an
  // encoded NUL.
  for (const char* other : {"unix:/x", "unix:%2Fa", "unix:%2/x", "unix:%zz/x", "unix:%00/x"})
    EXPECT_FALSE(SplitLoopbackAddress(other).has_value()) << other;
}

TEST(MediaAddress, ReadsTheSizeFromEachAnswer) {
  // A total of -1 means the size is unknown. For 206 and 416 it is the number after the slash in
  // Content-Range, so "bytes 5-14/300" gives 300 and not the 10 of Content-Length. A length too
  // big for int64_t still leaves a valid answer with its size unknown.
  struct Case {
    const char* head;
    int status;
    int64_t total;
  } cases[] = {
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\nContent-Range: bytes 5-14/300\r\n",
       206, 300},
      {"HTTP/1.1 200 OK\r\ncontent-length: 300\r\n", 200, 300},
      {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */0\r\n", 416, 0},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n", 404, -1},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1/*\r\n", 206, -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n", 200, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const auto answer = ParseMediaAnswerHead(c.head);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->totalSize, c.total);
  }
  for (const char* bad : {"", "HTTP/2 200 OK\r\n", "HTTP/1.1 2x0 OK\r\n", "ICY 200 OK\r\n"})
    EXPECT_FALSE(ParseMediaAnswerHead(bad).has_value()) << bad;
}

}  // namespace
}  // namespace orvex::bridge
