#include "host/core/browser/package_uri.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// The clean-up works on the text alone, so these paths need not exist. A ".." at the top is
// dropped ("/../../x" becomes "/x"), a trailing slash is kept, and empty input becomes "/".
TEST(PackageUri, NormalizesPathsLexically) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c.html", "/a/b/c.html"},
      {"/a//b/./c.html", "/a/b/c.html"},
      {"/res/app.pkg/./web/index.html", "/res/app.pkg/web/index.html"},
      {"/a/b/../c", "/a/c"},
      {"/../../x", "/x"},
      {"/a/b/", "/a/b/"},
      {"", "/"},
      {"/", "/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeLocalPath(in), out) << in;
}

TEST(PackageUri, PathsAndUrisRoundTrip) {
  // "#", "?" and "%" have to be escaped: left raw, the first two would end the path when the URL
  // is read back, and "100%" would look like the start of an escape. Non-ASCII characters are
  // escaped byte by byte, so one three-byte character becomes %E4%B8%AD.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/app/resource/web/index.html", "orvex://app/opt/app/resource/web/index.html"},
      {"/tmp/a b/#x?.html", "orvex://app/tmp/a%20b/%23x%3F.html"},
      {"/tmp/\xE4\xB8\xAD.html", "orvex://app/tmp/%E4%B8%AD.html"},
      {"/tmp/100%.txt", "orvex://app/tmp/100%25.txt"},
  };
  for (const auto& [path, uri] : cases) {
    EXPECT_EQ(PathToPackageUri(path), uri);
    EXPECT_EQ(LocalPathOfUri(uri, "orvex"), std::optional<std::string>(path));
  }
}

TEST(PackageUri, ReadsOnlyLocalUrlsOfTheScheme) {
  EXPECT_EQ(LocalPathOfUri("orvex://app/a/b.html?x=1#top", "orvex"), "/a/b.html");
  // The scheme matches in any case, and dot segments are resolved after the host is removed:
  // /a/./c/../b.html gives /a/b.html.
  EXPECT_EQ(LocalPathOfUri("ORVEX://app/a/./c/../b.html", "orvex"), "/a/b.html");
  EXPECT_EQ(LocalPathOfUri("file://localhost/etc/x", "file"), "/etc/x");
  EXPECT_EQ(LocalPathOfUri("file:///etc/x", "file"), "/etc/x");
  // The package has one host: no other name of this machine, no case variant.
  EXPECT_EQ(LocalPathOfUri("orvex:///etc/x", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("orvex://localhost/etc/x", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("orvex://APP/etc/x", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("orvex://app:1/etc/x", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("file://LOCALHOST/etc/x", "file"), "/etc/x");
  // No control character survives decoding: a NUL would cut the name.
  EXPECT_EQ(LocalPathOfUri("orvex://app/Case.TXT%00.png", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("orvex://app/a%0Ab", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("orvex://app/a%7Fb", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("file:///a%01b", "file"), std::nullopt);
  // Spaces and UTF-8 bytes above 0x7F are not control characters, so they pass.
  EXPECT_EQ(LocalPathOfUri("orvex://app/a%20b%C3%A9", "orvex"), "/a b\xC3\xA9");
  EXPECT_EQ(LocalPathOfUri("orvex://elsewhere/etc/x", "orvex"), std::nullopt);
  // "app" is a host of the package scheme and means nothing to file:, which takes an empty host or
  // localhost.
  EXPECT_EQ(LocalPathOfUri("file://app/etc/x", "file"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("file://server/share/x", "file"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("http:///a", "orvex"), std::nullopt);
  EXPECT_EQ(LocalPathOfUri("orvex:", "orvex"), std::nullopt);
}

// Whichever of "?" and "#" comes first makes the cut, and the mark stays with the second part, so
// joining both parts gives the input back.
TEST(PackageUri, SplitsBeforeTheQueryOrTheFragment) {
  using Parts = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(SplitQueryAndFragment("a/index.html?x=1#/r"), Parts("a/index.html", "?x=1#/r"));
  EXPECT_EQ(SplitQueryAndFragment("a/index.html#/r?x"), Parts("a/index.html", "#/r?x"));
  EXPECT_EQ(SplitQueryAndFragment("a/index.html"), Parts("a/index.html", ""));
  EXPECT_EQ(SplitQueryAndFragment("?only"), Parts("", "?only"));
}

TEST(PackageUri, KnowsCommonWebTypes) {
  EXPECT_EQ(KnownMimeTypeForPath("/a/INDEX.HTML"), "text/html");
  EXPECT_EQ(KnownMimeTypeForPath("/a/app.js"), "text/javascript");
  EXPECT_EQ(KnownMimeTypeForPath("/a/clip.mp4"), "video/mp4");
  EXPECT_EQ(KnownMimeTypeForPath("/a/mod.wasm"), "application/wasm");
  EXPECT_EQ(KnownMimeTypeForPath("/a/mod.MJS"), "text/javascript");
  // The dot belongs to the folder name, so the file has no extension and the answer is empty, as
  // for an unknown extension.
  EXPECT_EQ(KnownMimeTypeForPath("/a.d/file"), "");
  EXPECT_EQ(KnownMimeTypeForPath("/a/file.unknownext"), "");
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// Root mode: the application's folder is the origin's root, and no URL
// reaches above it.
TEST(PackageUri, RootModeServesTheApplicationFolderAtTheOriginsRoot) {
  // Given without a trailing slash; the getter returns it with one.
  SetPackageRootFolder("/opt/My App/resource/app.pkg");
  EXPECT_EQ(PackageRootFolder(), "/opt/My App/resource/app.pkg/");
  // Excess ".." segments stop at the root folder. Escaped dots (%2E%2E) count as dots too, so
  // decoding has to come before the dot segments are resolved.
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"orvex://app/index.html", "/opt/My App/resource/app.pkg/index.html"},
      {"orvex://app/assets/x%20y.js?v=1#top", "/opt/My App/resource/app.pkg/assets/x y.js"},
      {"orvex://app", "/opt/My App/resource/app.pkg/"},
      {"orvex://app/../../../etc/passwd", "/opt/My App/resource/app.pkg/etc/passwd"},
      {"orvex://app/a/%2E%2E/%2E%2E/secret", "/opt/My App/resource/app.pkg/secret"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalPathOfUri(c.uri, kPackageScheme), c.path) << c.uri;
  // file: URLs are the disk's, whatever the mode.
  EXPECT_EQ(LocalPathOfUri("file:///etc/hosts", "file"), "/etc/hosts");
  EXPECT_EQ(PathToPackageUri("/opt/My App/resource/app.pkg/web/a b.html"),
            "orvex://app/web/a%20b.html");
  // The root folder itself maps to "/", even when written without its trailing slash.
  EXPECT_EQ(PathToPackageUri("/opt/My App/resource/app.pkg"), "orvex://app/");
  // Outside the root a file keeps its own path, which the root does not hold.
  EXPECT_EQ(PathToPackageUri("/etc/hosts"), "orvex://app/etc/hosts");
  // An empty folder ends root mode. Left set, the root would change what the other tests of this
  // process get.
  SetPackageRootFolder("");
  EXPECT_EQ(LocalPathOfUri("orvex://app/index.html", kPackageScheme), "/index.html");
  // This variant takes the root as an argument and leaves the shared one alone, as the next line
  // shows: there /r stays in the URL.
  EXPECT_EQ(PathToPackageUriUnder("/r/", "/r/x.html"), "orvex://app/x.html");
  EXPECT_EQ(PathToPackageUri("/r/x.html"), "orvex://app/r/x.html");
}

}  // namespace
}  // namespace orvex
