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
std::string PathToPackageUri(std::string_view path);

// The local path a URL of the given scheme ("orvex" or "file") names, with
// percent escapes decoded and query and fragment dropped; nothing when the URL
// has another scheme or names another host (a file: URL names this machine
// by the empty host or "localhost"; the package scheme only by its host,
// exactly), or when the decoded path holds a control character.
std::optional<std::string> LocalPathOfUri(std::string_view uri, std::string_view scheme);

// A relative address split before its query or fragment, whichever comes
// first: "index.html?a=1#/x" -> {"index.html", "?a=1#/x"}. The second part is
// empty when there is neither.
std::pair<std::string_view, std::string_view> SplitQueryAndFragment(std::string_view address);

// A MIME type for common web file extensions (case-insensitive), or empty
// when the extension is not in the table.
std::string_view KnownMimeTypeForPath(std::string_view path);

}  // namespace orvex
