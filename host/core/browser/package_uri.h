#pragma once
// Local paths and the package scheme's URLs. Pages see every local file as
// "orvex://app/abs/path", so relative URLs inside them resolve like paths do
// and all local files share one origin ("orvex://app"): pages may fetch each
// other and script their frames. An empty host would make WebKit treat each
// request as cross-origin.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvex {

inline constexpr std::string_view kPackageScheme = "orvex";
inline constexpr std::string_view kPackageHost = "app";

// Lexically tidies an absolute path: repeated "/" collapse, "." goes, ".."
// removes the folder before it (never above the root).
std::string NormalizeLocalPath(std::string_view path);

// "/a b/c.html" -> "orvex://app/a%20b/c.html". The path is normalised first.
// With a package root set, a path inside it is shown from the root:
// "<root>/assets/x.js" -> "orvex://app/assets/x.js".
std::string PathToPackageUri(std::string_view path);

// Root mode (preload.json "ServeAtRoot"): the application's folder (the
// resource folder, or the package's virtual folder "<resource>/app.pkg/")
// is the root of the package origin, so "/assets/x.js",
// `new URL(x, location.origin)` and history routes mean what they mean on a
// web server. `folder` ends in "/"; empty turns it off (the default: every
// local file at its own path). Set once at start-up, before any page loads.
void SetPackageRootFolder(std::string folder);
const std::string& PackageRootFolder();

// PathToPackageUri as it would be under `root` ("" for none).
std::string PathToPackageUriUnder(std::string_view root, std::string_view path);

// The local path a URL of the given scheme ("orvex" or "file") names, with
// percent escapes decoded and query and fragment dropped; nothing when the URL
// has another scheme or names another host (a file: URL names this machine
// by the empty host or "localhost"; the package scheme only by its host,
// exactly), or when the decoded path holds a control character. In root mode
// a package URL names a file below the package root, never above it.
std::optional<std::string> LocalPathOfUri(std::string_view uri, std::string_view scheme);

// A relative address split before its query or fragment, whichever comes
// first: "index.html?a=1#/x" -> {"index.html", "?a=1#/x"}. The second part is
// empty when there is neither.
std::pair<std::string_view, std::string_view> SplitQueryAndFragment(std::string_view address);

// A MIME type for common web file extensions (case-insensitive), or empty
// when the extension is not in the table.
std::string_view KnownMimeTypeForPath(std::string_view path);

}  // namespace orvex
