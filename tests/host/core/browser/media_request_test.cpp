/*
 * Covers the text side of a small HTTP server for media files, with no socket involved.
 * MediaRequestHeadEnd finds where a request's head stops, and ParseMediaRequest turns that head
 * into a verdict and, for Serve, a decoded path, the Range text and a HEAD flag. The path must
 * begin with a secret segment, which is removed from the result. IsMediaType and MediaResponseHead
 * cover the answer: which types may be served and the exact header bytes.
 */
#include "host/core/browser/media_request.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

using Verdict = MediaRequest::Verdict;

// The request rows below spell this value out in their paths, so the two must change together.
constexpr char kSecret[] = "0123456789abcdef";

// The result is the offset just past the blank line, where the body would start: 14 characters and
// CRLF make 16, "Host: x" and CRLF make 25, and the empty line makes 27. Bare line feeds count
// too, and npos means the head is not complete yet.
TEST(MediaRequest, FindsTheEndOfTheHead) {
  EXPECT_EQ(MediaRequestHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n\r\nrest"), 27u);
  EXPECT_EQ(MediaRequestHeadEnd("GET / HTTP/1.1\n\nrest"), 16u);
  EXPECT_EQ(MediaRequestHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), std::string::npos);
  EXPECT_EQ(MediaRequestHeadEnd(""), std::string::npos);
}

// path, range and headOnly matter only when the verdict is Serve.
struct RequestCase {
  const char* head;
  Verdict verdict;
  const char* path;
  const char* range;
  bool headOnly;
};

TEST(MediaRequest, ReadsEachRequestForm) {
  // The form of the request line is judged before the method: OPTIONS * is a BadRequest because
  // its target is not a path, while POST with a proper path is NotAllowed. Percent escapes are
  // decoded, an encoded zero byte is NotFound, and query and fragment are cut off. Header names
  // ignore case and values are trimmed, but a second Range header spoils the request.
  const RequestCase cases[] = {
      {"GET /0123456789abcdef/srv/app/v.webm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", Verdict::Serve,
       "/srv/app/v.webm", "", false},
      {"GET /0123456789abcdef/a%20b/%E4%B8%AD.ogg HTTP/1.1\r\nRange: bytes=10-\r\n\r\n",
       Verdict::Serve, "/a b/\xe4\xb8\xad.ogg", "bytes=10-", false},
      {"HEAD /0123456789abcdef/x.wav HTTP/1.0\r\nrange:  bytes=0-1 \r\n\r\n", Verdict::Serve,
       "/x.wav", "bytes=0-1", true},
      // Dot segments stay inside the root, as the package scheme reads them.
      {"GET /0123456789abcdef/a/../../etc/x.wav HTTP/1.1\r\n\r\n", Verdict::Serve, "/etc/x.wav", "",
       false},
      {"GET /0123456789abcdef/v.webm?t=1#f HTTP/1.1\r\n\r\n", Verdict::Serve, "/v.webm", "", false},
      // The secret: wrong, shorter, longer, missing, or only a prefix of the path.
      {"GET /0123456789abcdeX/v.webm HTTP/1.1\r\n\r\n", Verdict::NotFound, "", "", false},
      {"GET /0123456789abcde/v.webm HTTP/1.1\r\n\r\n", Verdict::NotFound, "", "", false},
      {"GET /0123456789abcdef0/v.webm HTTP/1.1\r\n\r\n", Verdict::NotFound, "", "", false},
      {"GET /v.webm HTTP/1.1\r\n\r\n", Verdict::NotFound, "", "", false},
      {"GET /0123456789abcdef HTTP/1.1\r\n\r\n", Verdict::NotFound, "", "", false},
      {"GET /0123456789abcdefv.webm HTTP/1.1\r\n\r\n", Verdict::NotFound, "", "", false},
      {"GET /0123456789abcdef/a%00b.wav HTTP/1.1\r\n\r\n", Verdict::NotFound, "", "", false},
      {"POST /0123456789abcdef/v.webm HTTP/1.1\r\n\r\n", Verdict::NotAllowed, "", "", false},
      {"OPTIONS * HTTP/1.1\r\n\r\n", Verdict::BadRequest, "", "", false},
      {"GET http://127.0.0.1/0123456789abcdef/v.webm HTTP/1.1\r\n\r\n", Verdict::BadRequest, "", "",
       false},
      {"GET /0123456789abcdef/v.webm HTTP/2\r\n\r\n", Verdict::BadRequest, "", "", false},
      {"GET /0123456789abcdef/v.webm\r\n\r\n", Verdict::BadRequest, "", "", false},
      {"GET  /0123456789abcdef/v.webm HTTP/1.1\r\n\r\n", Verdict::BadRequest, "", "", false},
      {"G(T /0123456789abcdef/v.webm HTTP/1.1\r\n\r\n", Verdict::BadRequest, "", "", false},
      {"GET /0123456789abcdef/v.webm HTTP/1.1\r\nno colon\r\n\r\n", Verdict::BadRequest, "", "",
       false},
      {"GET /0123456789abcdef/v.webm HTTP/1.1\r\n: empty name\r\n\r\n", Verdict::BadRequest, "", "",
       false},
      {"GET /0123456789abcdef/v.webm HTTP/1.1\r\nRange: bytes=0-\r\nRange: bytes=5-\r\n\r\n",
       Verdict::BadRequest, "", "", false},
      {"", Verdict::BadRequest, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const MediaRequest request = ParseMediaRequest(c.head, kSecret);
    EXPECT_EQ(request.verdict, c.verdict);
    if (c.verdict != Verdict::Serve) continue;
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.range, c.range);
    EXPECT_EQ(request.headOnly, c.headOnly);
  }
}

// The path //v.webm has an empty first segment, which would equal an empty secret if the two were
// simply compared.
TEST(MediaRequest, AnEmptySecretOpensNothing) {
  EXPECT_EQ(ParseMediaRequest("GET //v.webm HTTP/1.1\r\n\r\n", "").verdict, Verdict::NotFound);
}

// The type is matched without regard to case and needs something after the slash, so "audio/" and
// "video" fail. Ogg is accepted under application as well.
TEST(MediaRequest, ServesOnlyAudioAndVideo) {
  for (const char* type : {"video/webm", "audio/ogg", "audio/wav", "VIDEO/MP4", "application/ogg"})
    EXPECT_TRUE(IsMediaType(type)) << type;
  for (const char* type : {"text/html", "application/json", "image/png", "audio/", "video",
                           "application/octet-stream", ""})
    EXPECT_FALSE(IsMediaType(type)) << type;
}

TEST(MediaRequest, WritesResponseHeads) {
  // The length is that of the part sent, not of the file: bytes 0-9 are 10 bytes. The comparison
  // is exact, so header order and the closing blank line count.
  EXPECT_EQ(MediaResponseHead(206, "video/webm", 10, "bytes 0-9/100"),
            "HTTP/1.1 206 Partial Content\r\nContent-Type: video/webm\r\nContent-Length: 10\r\n"
            "Accept-Ranges: bytes\r\nContent-Range: bytes 0-9/100\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n");
  // rfind with position 0 can match only at the start, so this checks the status line alone.
  EXPECT_EQ(MediaResponseHead(404, "text/plain", 0).rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
}

// Two empty secrets compare equal, so refusing an empty secret is left to ParseMediaRequest.
TEST(MediaRequest, ComparesSecrets) {
  EXPECT_TRUE(SecretsEqual("abc", "abc"));
  EXPECT_FALSE(SecretsEqual("abc", "abd"));
  EXPECT_FALSE(SecretsEqual("abc", "abcd"));
  EXPECT_TRUE(SecretsEqual("", ""));
}

}  // namespace
}  // namespace orvex
