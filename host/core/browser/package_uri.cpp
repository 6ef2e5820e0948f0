#include "host/core/browser/package_uri.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "host/wire/percent_encoding.h"

namespace orvex {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool KeptInUri(unsigned char c) {
  return bridge::IsUnreserved(c) || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' ||
         c == ':' || c == '@';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string& RootFolder() {
  static std::string folder;
  return folder;
}

// A package URL's path, as a local path: below the package root in root
// mode. The path is normalised already, so it cannot climb out.
std::string FromPackageRoot(std::string_view scheme, std::string path) {
  const std::string& root = RootFolder();
  if (root.empty() || !EqualsNoCase(scheme, kPackageScheme)) return path;
  return NormalizeLocalPath(root + path.substr(1));
}

}  // namespace

void SetPackageRootFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  RootFolder() = std::move(folder);
}

const std::string& PackageRootFolder() { return RootFolder(); }

std::string NormalizeLocalPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t next = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, next - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto part : parts) {
    out += '/';
    out += part;
  }
  // A trailing "/" names a folder; keep it so the answer says so.
  if (out.empty() || (!path.empty() && path.back() == '/')) out += '/';
  return out;
}

std::string PathToPackageUri(std::string_view path) {
  return PathToPackageUriUnder(RootFolder(), path);
}

std::string PathToPackageUriUnder(std::string_view root, std::string_view path) {
  std::string normal = NormalizeLocalPath(path);
  // Files outside the root keep their own path, which the root does not
  // hold: in root mode pages reach only the application's files.
  if (!root.empty() && normal.compare(0, root.size(), root) == 0)
    normal = "/" + normal.substr(root.size());
  else if (!root.empty() && normal + "/" == root)
    normal = "/";
  std::string uri(kPackageScheme);
  uri += "://";
  uri += kPackageHost;
  bridge::AppendPercentEncoded(uri, normal, KeptInUri);
  return uri;
}

std::optional<std::string> LocalPathOfUri(std::string_view uri, std::string_view scheme) {
  const auto colon = uri.find("://");
  if (colon == std::string_view::npos || !EqualsNoCase(uri.substr(0, colon), scheme))
    return std::nullopt;
  std::string_view rest = uri.substr(colon + 3);
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  const auto slash = rest.find('/');
  const std::string_view host = rest.substr(0, std::min(slash, rest.size()));
  // The package answers under its one host, exactly as written: any other
  // host (none, "localhost", another case) would be another origin, which
  // a rule written for the package's would not name.
  if (EqualsNoCase(scheme, kPackageScheme)) {
    if (host != kPackageHost) return std::nullopt;
  } else if (!host.empty() && !EqualsNoCase(host, "localhost")) {
    return std::nullopt;
  }
  if (slash == std::string_view::npos) return FromPackageRoot(scheme, "/");
  std::string path = PercentDecode(rest.substr(slash));
  // A NUL would end the name where the file system reads it while the
  // extension after it chose the type; no file name needs a control
  // character in an address.
  for (const unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  return FromPackageRoot(scheme, NormalizeLocalPath(path));
}

std::pair<std::string_view, std::string_view> SplitQueryAndFragment(std::string_view address) {
  const auto cut = std::min(address.find('?'), address.find('#'));
  if (cut == std::string_view::npos) return {address, {}};
  return {address.substr(0, cut), address.substr(cut)};
}

std::string_view KnownMimeTypeForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kTable{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"txt", "text/plain"},
      {"xml", "application/xml"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"bmp", "image/bmp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"ogv", "video/ogg"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"wav", "audio/wav"},
      {"m4a", "audio/mp4"},
      {"wasm", "application/wasm"},
      {"map", "application/json"},
      {"pdf", "application/pdf"},
      {"csv", "text/csv"},
      {"avif", "image/avif"},
      {"flac", "audio/flac"},
      {"opus", "audio/ogg"},
      {"mov", "video/quicktime"},
      {"cjs", "text/javascript"},
      {"webmanifest", "application/manifest+json"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  const std::string_view ext = path.substr(dot + 1);
  for (const auto& [known, type] : kTable)
    if (EqualsNoCase(ext, known)) return type;
  return {};
}

}  // namespace orvex
