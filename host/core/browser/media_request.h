#pragma once
// Requests to the media endpoint: the loopback HTTP server that lets the
// web process's media player read package and disk files, since it cannot
// read the package scheme itself. Every request names the per-run secret
// first ("/<secret>/<percent-encoded absolute path>"), so only the host's
// own web processes, which are told the secret, can use it; other programs
// and web pages on this machine cannot guess it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// A request head longer than this is refused: media players send a few
// short headers.
inline constexpr std::size_t kMaxMediaRequestHead = 8192;

// Where the head of a request in `received` ends (just past its blank line),
// or npos while it is incomplete.
std::size_t MediaRequestHeadEnd(std::string_view received);

struct MediaRequest {
  enum class Verdict {
    Serve,       // look the path up
    BadRequest,  // 400: not a request line and headers this server reads
    NotFound,    // 404: wrong secret or not a local path (never says which)
    NotAllowed,  // 405: a method other than GET and HEAD
  };
  Verdict verdict = Verdict::BadRequest;
  bool headOnly = false;  // HEAD: the headers without the body
  std::string path;       // the absolute local path, decoded
  std::string range;      // the Range header's value, or empty
};

// Reads one request head (request line and headers, up to the blank line).
MediaRequest ParseMediaRequest(std::string_view head, std::string_view secret);

// The only types the endpoint serves: it exists for the media player.
bool IsMediaType(std::string_view mimeType);

// A response head; `contentRange` is left out when empty. Every answer
// closes its connection.
std::string MediaResponseHead(int status, std::string_view mimeType, std::uint64_t length,
                              std::string_view contentRange = {});

// Equal texts, compared in time that does not depend on where they differ.
bool SecretsEqual(std::string_view a, std::string_view b);

}  // namespace orvex
