/*
 * Reduces an address to its scheme and origin and compares these with a policy. IsTrustedUri tries
 * local files, then the package scheme, then the listed origins. Listed entries go through
 * OriginOf just as the address does, so letter case, a default port or a trailing path makes no
 * difference there.
 */
#include "host/wire/trust.h"

namespace orvex::bridge {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view SchemeOf(std::string_view uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    const char c = uri[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return uri.substr(0, colon);
}

}  // namespace

std::string OriginOf(std::string_view uri) {
  const std::string scheme = Lower(SchemeOf(uri));
  if (scheme.empty()) return {};
  // Lower keeps the length, so scheme.size() is also the index of the colon in uri.
  std::string_view rest = uri.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string host = Lower(authority);
  // A port after the host (not inside an IPv6 literal).
  const size_t bracket = host.rfind(']');
  // In "[::1]:8080" the last colon follows the bracket and starts a port; in "[::1]" it belongs to
  // the literal and stays.
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    const std::string port = host.substr(colon + 1);
    if (port.empty() || (scheme == "http" && port == "80") ||
        (scheme == "https" && port == "443") || (scheme == "ws" && port == "80") ||
        (scheme == "wss" && port == "443"))
      host.erase(colon);
  }
  if (host.empty()) return {};
  return scheme + "://" + host;
}

bool IsFileUri(std::string_view uri) { return Lower(SchemeOf(uri)) == "file"; }

bool IsTrustedUri(std::string_view uri, const TrustPolicy& policy) {
  const std::string scheme = Lower(SchemeOf(uri));
  if (scheme.empty()) return false;
  if (scheme == "file") return true;
  // This branch returns either way, so an entry in policy.origins cannot admit another host of the
  // package scheme.
  if (scheme == Lower(policy.packageScheme)) {
    // Exactly "scheme://host/...": WebKit leaves the host of a scheme of
    // its own as written, so "APP", "localhost" or none are other origins.
    const std::string_view rest = uri.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") return false;
    const std::string_view authority = rest.substr(2, rest.substr(2).find_first_of("/?#"));
    return authority == policy.packageHost;
  }
  const std::string origin = OriginOf(uri);
  // An entry without a host also reduces to empty text, and would match here without this return.
  if (origin.empty()) return false;
  for (const auto& trusted : policy.origins)
    if (OriginOf(trusted) == origin) return true;
  return false;
}

}  // namespace orvex::bridge
