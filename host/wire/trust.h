#pragma once
// Which documents may use the bridge: pages of the package scheme, local files
// and the origins preload.json lists. Both the web extension (before defining
// the globals in a frame) and the host (on every call, against the page's
// main-frame address) apply the same rule.
#include <string>
#include <string_view>
#include <vector>

namespace orvex::bridge {

inline constexpr std::string_view kPackageScheme = "orvex";

inline constexpr std::string_view kPackageHost = "app";

struct TrustPolicy {
  std::string packageScheme{kPackageScheme};
  // The one host the package answers under; other hosts of the scheme are
  // other origins, served nothing and trusted with nothing.
  std::string packageHost{kPackageHost};
  std::vector<std::string> origins;  // as written in preload.json
};

// "scheme://host[:port]" in lower case with the scheme's default port left
// out; empty when the address has no host part.
std::string OriginOf(std::string_view uri);

bool IsTrustedUri(std::string_view uri, const TrustPolicy& policy);

// The address is a local file's ("file:" in any case).
bool IsFileUri(std::string_view uri);

}  // namespace orvex::bridge
