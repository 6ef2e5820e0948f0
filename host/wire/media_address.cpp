/*
 * Builds and takes apart the addresses a media request uses, and reads the head of its answer.
 * MediaEndpointAddress joins an endpoint to the path of a package URI, and SplitLoopbackAddress
 * later divides such an address into a socket path or port and a request target.
 * ParseMediaAnswerHead then extracts status and file size. The functions share no state, and input
 * that does not fit gives an empty optional.
 */
#include "host/wire/media_address.h"

#include <algorithm>
#include <cctype>

#include "host/wire/percent_encoding.h"
#include "host/wire/trust.h"

namespace orvex::bridge {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The size test must come first, since std::equal reads as many characters from `text` as
  // `prefix` has.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::optional<std::string> MediaEndpointAddress(std::string_view uri, std::string_view endpoint) {
  if (endpoint.empty()) return std::nullopt;
  const std::string prefix = std::string(kPackageScheme) + "://app/";
  if (!StartsWithIgnoringCase(uri, prefix)) return std::nullopt;
  // One less than the prefix length keeps its last slash, so the path starts with "/".
  std::string_view path = uri.substr(prefix.size() - 1);
  // npos is the largest size_t, so min picks whichever mark comes first, or the whole path when
  // there is none: "/a?x#t" has marks at 2 and 4 and leaves "/a".
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  // Whatever the page wrote stays inside the path: no byte can end the
  // request line or start another header.
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return std::nullopt;
  return std::string(endpoint) + std::string(path);
}

// SplitLoopbackAddress ends the socket part at the first plain slash, so the slashes within `path`
// have to be escaped here.
std::string UnixEndpointPrefix(std::string_view path) {
  std::string out = "unix:";
  AppendPercentEncoded(out, path);
  return out;
}

// For example "unix:%2Frun%2Fs/k/a.webm" gives the socket path "/run/s" and the target
// "/k/a.webm". Only the socket part is decoded; the target keeps its escapes.
std::optional<LoopbackTarget> SplitLoopbackAddress(std::string_view address) {
  constexpr std::string_view kUnix = "unix:";
  if (address.substr(0, kUnix.size()) == kUnix) {
    address.remove_prefix(kUnix.size());
    const auto slash = address.find('/');
    if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
    LoopbackTarget target;
    for (size_t i = 0; i < slash; ++i) {
      if (address[i] != '%') {
        target.socketPath += address[i];
        continue;
      }
      // Both hex digits must lie before the slash. Checking them here also means stoi below cannot
      // throw.
      if (i + 2 >= slash || !std::isxdigit(static_cast<unsigned char>(address[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(address[i + 2])))
        return std::nullopt;
      target.socketPath +=
          static_cast<char>(std::stoi(std::string(address.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    }
    // A "%00" would end the path early wherever it is used as a C string.
    if (target.socketPath.find('\0') != std::string::npos) return std::nullopt;
    target.target = std::string(address.substr(slash));
    return target;
  }
  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  if (address.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  address.remove_prefix(kPrefix.size());
  const auto slash = address.find('/');
  // At most five digits, so the sum below stays under 100000 and cannot overflow before the range
  // check.
  if (slash == 0 || slash == std::string_view::npos || slash > 5) return std::nullopt;
  uint32_t port = 0;
  for (char c : address.substr(0, slash)) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return LoopbackTarget{static_cast<uint16_t>(port), {}, std::string(address.substr(slash))};
}

namespace {

// A decimal number of at most 18 digits, or -1.
int64_t ReadNumber(std::string_view text) {
  // Eighteen digits always fit in an int64_t, so the loop needs no overflow check.
  if (text.empty() || text.size() > 18) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<MediaAnswer> ParseMediaAnswerHead(std::string_view head) {
  auto lineEnd = head.find('\n');
  std::string_view status = TrimSpaces(head.substr(0, lineEnd));
  // "HTTP/1.1 206" is exactly 12 characters: the space is at index 8 and the code at 9 to 11.
  if (status.substr(0, 7) != "HTTP/1." || status.size() < 12 || status[8] != ' ')
    return std::nullopt;
  MediaAnswer answer;
  answer.status = static_cast<int>(ReadNumber(status.substr(9, 3)));
  if (answer.status < 100) return std::nullopt;
  int64_t length = -1, total = -1;
  // Each pass drops the line just read with its newline. A blank line does not stop the loop, and
  // a repeated header replaces the earlier value.
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + 1);
    lineEnd = head.find('\n');
    const std::string_view line = TrimSpaces(head.substr(0, lineEnd));
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimSpaces(line.substr(colon + 1));
    // The length test turns the prefix match into a match of the whole name.
    if (StartsWithIgnoringCase(name, "Content-Length") && name.size() == 14) {
      length = ReadNumber(value);
    } else if (StartsWithIgnoringCase(name, "Content-Range") && name.size() == 13) {
      const auto slash = value.rfind('/');
      if (slash != std::string_view::npos) total = ReadNumber(value.substr(slash + 1));
    }
  }
  // On 206 Content-Length covers only the part sent, so the total has to come from Content-Range.
  if (answer.status == 200) answer.totalSize = length;
  if (answer.status == 206 || answer.status == 416) answer.totalSize = total;
  return answer;
}

}  // namespace orvex::bridge
