/*
 * Reads the head of an HTTP request to the media endpoint and writes the head of its answer.
 * MediaRequestHeadEnd tells when enough bytes have arrived, and ParseMediaRequest then takes that
 * head apart, checks the secret and decodes the path. The verdict moves in steps, from BadRequest
 * through NotFound to Serve, so an early return carries the step reached so far. The path and
 * range are filled in only with Serve. No file is opened and nothing is sent here.
 */
#include "host/core/browser/media_request.h"

#include <algorithm>
#include <cctype>

#include "host/core/browser/package_uri.h"

namespace orvex {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The next line without its end; `rest` moves past it.
std::string_view NextLine(std::string_view& rest) {
  // Without a line end, substr(0, npos) takes all the text that is left and rest becomes empty,
  // which ends the header loop.
  const auto end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

const char* ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

}  // namespace

std::size_t MediaRequestHeadEnd(std::string_view received) {
  for (std::size_t at = received.find('\n'); at != std::string_view::npos;
       at = received.find('\n', at + 1)) {
    // Blank lines ending in a bare LF or in CRLF both count. In "GET / HTTP/1.1\r\n\r\n" the first
    // LF is at 15, so the head ends at 18.
    if (at + 1 < received.size() && received[at + 1] == '\n') return at + 2;
    if (at + 2 < received.size() && received[at + 1] == '\r' && received[at + 2] == '\n')
      return at + 3;
  }
  return std::string_view::npos;
}

MediaRequest ParseMediaRequest(std::string_view head, std::string_view secret) {
  MediaRequest request;
  std::string_view rest = head;
  const std::string_view line = NextLine(rest);
  // METHOD SP TARGET SP HTTP/1.x
  const auto firstSpace = line.find(' ');
  // With more than two spaces the extra ones fall inside the target, where the check for
  // characters up to ' ' refuses them.
  const auto lastSpace = line.rfind(' ');
  if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return request;
  const std::string_view method = line.substr(0, firstSpace);
  const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = line.substr(lastSpace + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), IsTokenChar)) return request;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return request;
  if (target.empty() || target.front() != '/' ||
      std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return request;

  std::string range;
  bool sawRange = false;
  while (!rest.empty()) {
    const std::string_view header = NextLine(rest);
    if (header.empty()) break;
    const auto colon = header.find(':');
    if (colon == 0 || colon == std::string_view::npos) return request;
    const std::string_view name = header.substr(0, colon);
    // A space is no token character, so a folded continuation line or a space before the colon
    // makes the request bad.
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return request;
    if (EqualsIgnoringCase(name, "Range")) {
      // Two Range headers cannot both be followed; refuse rather than guess.
      if (sawRange) return request;
      sawRange = true;
      range = std::string(Trim(header.substr(colon + 1)));
    }
  }

  // The method is judged only after the headers, so a POST with a broken header gets BadRequest,
  // not NotAllowed.
  if (method == "HEAD") {
    request.headOnly = true;
  } else if (method != "GET") {
    request.verdict = MediaRequest::Verdict::NotAllowed;
    return request;
  }
  request.verdict = MediaRequest::Verdict::NotFound;
  // "/<secret>/<path>": the path keeps its leading slash.
  const std::string_view afterSlash = target.substr(1);
  const auto secretEnd = afterSlash.find('/');
  // Without the empty check, an empty secret would match "//path", whose first segment is empty
  // too.
  if (secret.empty() || secretEnd == std::string_view::npos ||
      !SecretsEqual(afterSlash.substr(0, secretEnd), secret))
    return request;
  // With the secret "k", the target "/k/m/a%20b.ogg?x=1" leaves "/m/a%20b.ogg?x=1" here.
  // LocalPathOfUri drops the query, decodes and normalises the rest to "/m/a b.ogg", and places it
  // below the package root folder when one is set.
  const std::string_view encodedPath = afterSlash.substr(secretEnd);
  std::string address = std::string(kPackageScheme) + "://" + std::string(kPackageHost);
  address += encodedPath;
  const auto path = LocalPathOfUri(address, kPackageScheme);
  if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos)
    return request;
  request.verdict = MediaRequest::Verdict::Serve;
  request.path = *path;
  request.range = std::move(range);
  return request;
}

bool IsMediaType(std::string_view mimeType) {
  const auto lower = [](std::string_view text, std::string_view prefix) {
    // The strict comparison refuses a bare "audio/"; parameters after the subtype, as in
    // "audio/ogg; codecs=opus", do not disturb a prefix match.
    return text.size() > prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
  };
  return lower(mimeType, "audio/") || lower(mimeType, "video/") ||
         EqualsIgnoringCase(mimeType, "application/ogg");
}

std::string MediaResponseHead(int status, std::string_view mimeType, std::uint64_t length,
                              std::string_view contentRange) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
  head += "Content-Type: ";
  head += mimeType;
  head += "\r\nContent-Length: " + std::to_string(length) + "\r\n";
  head += "Accept-Ranges: bytes\r\n";
  if (!contentRange.empty()) {
    head += "Content-Range: ";
    head += contentRange;
    head += "\r\n";
  }
  // Nothing here is for a cache or for a browser to guess at.
  head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  return head;
}

bool SecretsEqual(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below; only a difference in length ends the comparison early.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // The differing bits of each pair gather in one byte, so the loop runs to the end wherever the
  // first difference is.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace orvex
