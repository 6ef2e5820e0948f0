/*
 * Pins down how path texts are trimmed, joined, split, renamed and expanded, using tables of
 * literal inputs and expected results. Slash and backslash are kept apart by the
 * trailing-separator helpers: adding or removing one kind ignores the other. The name, title,
 * folder and extension helpers accept both kinds, while the URL helper cuts at slashes alone.
 */
#include "uninstaller/util/paths/path_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "tests/support/scoped_env.h"

using namespace orvex::util;

namespace {

struct UnaryCase {
  // Printed when a row fails; the rows share one EXPECT, so its position in the source cannot tell
  // them apart.
  const char* what;
  std::function<std::wstring(const std::wstring&)> operation;
  std::wstring input;
  std::wstring expected;
};

TEST(PathText, UnaryOperationsFollowTheirSeparatorRules) {
  const UnaryCase cases[] = {
      {"AddTrailingBackslash empty", AddTrailingBackslash, L"", L""},
      {"AddTrailingBackslash plain", AddTrailingBackslash, L"C:\\dir", L"C:\\dir\\"},
      {"AddTrailingBackslash has one", AddTrailingBackslash, L"C:\\dir\\", L"C:\\dir\\"},
      {"AddTrailingBackslash after slash", AddTrailingBackslash, L"/opt/", L"/opt/\\"},
      {"RemoveTrailingBackslash one", RemoveTrailingBackslash, L"a\\", L"a"},
      {"RemoveTrailingBackslash only one", RemoveTrailingBackslash, L"a\\\\", L"a\\"},
      {"RemoveTrailingBackslash slash kept", RemoveTrailingBackslash, L"a/", L"a/"},
      {"RemoveTrailingBackslash empty", RemoveTrailingBackslash, L"", L""},
      {"AddTrailingSlash empty", AddTrailingSlash, L"", L""},
      {"AddTrailingSlash plain", AddTrailingSlash, L"/opt", L"/opt/"},
      {"AddTrailingSlash has one", AddTrailingSlash, L"/opt/", L"/opt/"},
      {"AddTrailingSlash after backslash", AddTrailingSlash, L"a\\", L"a\\/"},
      {"RemoveTrailingSlash one", RemoveTrailingSlash, L"/opt/", L"/opt"},
      {"RemoveTrailingSlash only one", RemoveTrailingSlash, L"/opt//", L"/opt/"},
      {"RemoveTrailingSlash backslash kept", RemoveTrailingSlash, L"a\\", L"a\\"},
      {"ToBackslashes", ToBackslashes, L"C:/a/b\\c/", L"C:\\a\\b\\c\\"},
      {"NormalizeDir forward slashes", NormalizeDir, L"C:/Program Files/Orvex/",
       L"C:\\Program Files\\Orvex"},
      {"NormalizeDir two backslashes keep one", NormalizeDir, L"C:\\a\\\\", L"C:\\a\\"},
      {"NormalizeDir backslash-slash keeps backslash", NormalizeDir, L"C:\\a\\/", L"C:\\a\\"},
      {"NormalizeDir slash-backslash loses both", NormalizeDir, L"C:\\a/\\", L"C:\\a"},
      {"NormalizeDir empty", NormalizeDir, L"", L""},
      {"GetFileNamePart last of either", GetFileNamePart, L"C:\\a/b\\name.txt", L"name.txt"},
      {"GetFileNamePart bare name", GetFileNamePart, L"name.txt", L"name.txt"},
      {"GetFileNamePart trailing separator", GetFileNamePart, L"/opt/", L""},
      {"GetFileTitlePart", GetFileTitlePart, L"/a.b/arc.tar.gz", L"arc.tar"},
      {"GetFileTitlePart no dot", GetFileTitlePart, L"/a.b/README", L"README"},
      {"GetDirPart", GetDirPart, L"/opt/orvex\\bin/Orvex", L"/opt/orvex\\bin/"},
      {"GetDirPart bare name", GetDirPart, L"Orvex", L""},
      {"GetExtensionPart", GetExtensionPart, L"C:\\x.y\\file.TXT", L".TXT"},
      {"GetExtensionPart dot only in folder", GetExtensionPart, L"/x.y/file", L""},
      {"GetUrlFileName", GetUrlFileName, L"http://h/p/setup.exe?x=1", L"setup.exe?x=1"},
      {"GetUrlFileName backslash not a separator", GetUrlFileName, L"a\\b", L"a\\b"},
      {"RemoveExtension", RemoveExtension, L"/opt/arc.tar.gz", L"/opt/arc.tar"},
      {"RemoveExtension none", RemoveExtension, L"/o.pt/arc", L"/o.pt/arc"},
      {"RemoveExtension space after dot", RemoveExtension, L"/opt/my. file", L"/opt/my. file"},
  };
  for (const UnaryCase& c : cases) {
    EXPECT_EQ(c.operation(c.input), c.expected) << c.what;
  }
}

TEST(PathText, JoinPathAndCombinePathUseOneBackslash) {
  // An empty folder adds no separator, so a bare name does not turn into a rooted path.
  EXPECT_EQ(JoinPath(L"", L"Orvex.exe"), L"Orvex.exe");
  EXPECT_EQ(JoinPath(L"C:\\dir", L"Orvex.exe"), L"C:\\dir\\Orvex.exe");
  EXPECT_EQ(JoinPath(L"C:\\dir\\", L"Orvex.exe"), L"C:\\dir\\Orvex.exe");

  // The rows behave as if the parts were joined from left to right. With a, empty, b the text goes
  // "a", "a\", "a\b": the empty part leaves a backslash that the next part reuses. Leading empty
  // parts vanish, but a final one leaves its backslash. A slash does not count as a separator
  // here, hence /opt/\x.
  const struct {
    std::vector<std::wstring> parts;
    std::wstring expected;
  } cases[] = {
      {{}, L""},
      {{L"C:\\dir\\", L"Orvex.exe"}, L"C:\\dir\\Orvex.exe"},
      {{L"", L"", L"a", L"b"}, L"a\\b"},
      {{L"a", L"", L"b"}, L"a\\b"},
      {{L"a", L"", L"", L"b"}, L"a\\b"},
      {{L"a", L""}, L"a\\"},
      {{L"/opt/", L"x"}, L"/opt/\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(CombinePath(c.parts), c.expected);
}

TEST(PathText, RenameExtensionFollowsTheShellRule) {
  // A dot starts an extension if it follows the last separator of either kind and no space comes
  // after it. So /o.pt/file and "my. file" get the new extension appended. The last dot decides,
  // giving arc.tar.zip, and a final dot alone is replaced as well.
  const struct {
    std::wstring path, extension, expected;
  } cases[] = {
      {L"/opt/a.txt", L".md", L"/opt/a.md"},
      {L"/o.pt/file", L".bak", L"/o.pt/file.bak"},
      {L"C:\\o.pt\\file", L".bak", L"C:\\o.pt\\file.bak"},
      {L"arc.tar.gz", L".zip", L"arc.tar.zip"},
      {L"my. file", L".x", L"my. file.x"},
      {L"name.", L".x", L"name.x"},
      {L"", L".x", L".x"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenameExtension(c.path, c.extension), c.expected);
  // An overlong path gives an empty text, not a shortened one that would name a different file.
  EXPECT_EQ(RenameExtension(std::wstring(5000, L'a'), L".x"), L"");
}

TEST(PathText, ExpandEnvPathExpandsBothFormsAndKeepsUnknownNames) {
  const orvex::testing::ScopedEnv env{{"ORVEX_TEST_DIR", "/srv/data"},
                                      {"ORVEX_TEST_UNSET", std::nullopt}};
  // A name after a bare $ ends at the slash, so braces are needed when a letter follows:
  // ${ORVEX_TEST_DIR}x gives /srv/datax. In %%ORVEX_TEST_DIR% the first percent sign stays and the
  // second opens the name. Unknown names keep their markers, and inserted values keep their own
  // slashes.
  const struct {
    std::wstring input, expected;
  } cases[] = {
      {L"%ORVEX_TEST_DIR%\\x", L"/srv/data\\x"},
      {L"$ORVEX_TEST_DIR/x", L"/srv/data/x"},
      {L"${ORVEX_TEST_DIR}x", L"/srv/datax"},
      {L"%ORVEX_TEST_UNSET%/x", L"%ORVEX_TEST_UNSET%/x"},
      {L"$ORVEX_TEST_UNSET/x", L"$ORVEX_TEST_UNSET/x"},
      {L"${ORVEX_TEST_UNSET}", L"${ORVEX_TEST_UNSET}"},
      {L"100% sure", L"100% sure"},
      {L"%%ORVEX_TEST_DIR%", L"%/srv/data"},
      {L"cost $5", L"cost $5"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvPath(c.input), c.expected) << c.input.size();
}

}  // namespace
