// The development loop's start: `Orvex --app DIR` (or ORVEX_APP_DIR) and
// the folder of loose files it runs, wherever that folder is.
#include <gtest/gtest.h>

#include "host/core/startup/host_arguments.h"
#include "host/core/startup/startup_selection.h"
#include "tests/host/core/package/test_support.h"

namespace orvex {
namespace {

TEST(HostArguments, TheAppFolderComesFromTheCommandLineOrTheVariable) {
  // The last four members have defaults, so a row names them only as far as it needs. The variable
  // is passed in as a value, which keeps the real environment out of the test.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> variable;
    std::string folder;
    bool inspect;
    std::string error;
    std::vector<std::string> ignored = {};
    bool help = false;
    bool version = false;
    std::string devServer = {};
  };
  // The folder can follow "--app" as the next argument or after an equals sign, and the command
  // line wins over the variable. An empty folder is as wrong as none. In the "--frobnicate" row,
  // "x" is used up as the folder, so the ignored list holds the other two in their order. Help and
  // version are plain flags: "-h" does not stop "--app a" from being read.
  const std::vector<Case> cases = {
      {{}, std::nullopt, "", false, ""},
      {{"--app", "/src/my app"}, std::nullopt, "/src/my app", false, ""},
      {{"--app=site", "--inspect"}, std::nullopt, "site", true, ""},
      {{}, "/from/env", "/from/env", false, ""},
      {{"--app", "/from/flag"}, "/from/env", "/from/flag", false, ""},
      {{"--inspect"}, std::nullopt, "", true, ""},
      {{"--app"}, std::nullopt, "", false, "--app needs a folder"},
      {{"--app="}, std::nullopt, "", false, "--app needs a folder"},
      {{"--app", ""}, std::nullopt, "", false, "--app needs a folder"},
      // The product ran whatever its command line held, and still does.
      {{"--frobnicate", "--app", "x", "file.txt"},
       std::nullopt,
       "x",
       false,
       "",
       {"--frobnicate", "file.txt"}},
      {{"--help"}, std::nullopt, "", false, "", {}, true},
      {{"-h", "--app", "a"}, std::nullopt, "a", false, "", {}, true},
      {{"--version"}, std::nullopt, "", false, "", {}, false, true},
      {{"--app", "a", "--dev-server", "http://127.0.0.1:5173/"},
       std::nullopt,
       "a",
       false,
       "",
       {},
       false,
       false,
       "http://127.0.0.1:5173/"},
      {{"--dev-server=http://localhost:3000"},
       std::nullopt,
       "",
       false,
       "",
       {},
       false,
       false,
       "http://localhost:3000"},
      {{"--dev-server"}, std::nullopt, "", false, "--dev-server needs an address"},
  };
  for (const Case& c : cases) {
    const HostArgumentsResult result = ParseHostArguments(c.args, c.variable);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.Error, c.error) << label;
    // After an error the text alone is compared; the other results are left unspecified.
    if (!c.error.empty()) continue;
    EXPECT_EQ(result.Arguments.AppFolder, c.folder) << label;
    EXPECT_EQ(result.Arguments.Inspect, c.inspect) << label;
    EXPECT_EQ(result.Ignored, c.ignored) << label;
    EXPECT_EQ(result.Arguments.Help, c.help) << label;
    EXPECT_EQ(result.Arguments.Version, c.version) << label;
    EXPECT_EQ(result.Arguments.DevServer, c.devServer) << label;
  }
}

TEST(SelectLooseFolder, RunsTheFoldersPreloadAndNeverLooksForAPackage) {
  test::Sandbox sandbox;
  // The closing slash matters: the selection functions get the folder in this form, and the
  // expected messages and addresses are built by joining names straight onto it.
  const std::string folder = (sandbox / "site").string() + "/";
  std::filesystem::create_directories(sandbox / "site");
  // A package beside it is not the application being worked on.
  test::WriteFile(sandbox / "site/app.pkg",
                  test::MakeArchive({{"preload.json", R"({"MainWindow": {"url": "pkg.html"}})"}}));
  // The package in the folder holds a usable description, yet selection fails. Falling back to it
  // would run "pkg.html" in place of the files being edited.
  StartupResult missing = SelectLooseFolder(folder);
  EXPECT_EQ(missing.Failure, StartupFailure::PreloadFailed);
  EXPECT_EQ(missing.FailureText, "Load preload.json failed!\nNo preload.json in " + folder);

  test::WriteFile(sandbox / "site/preload.json",
                  test::ToBytes(R"({"Debug": true, "MainWindow": {"url": "./index.html#/a"}})"));
  // The same folder succeeds once the loose description exists, with the package still lying
  // there.
  const StartupResult found = SelectLooseFolder(folder);
  ASSERT_TRUE(found.Ok()) << found.FailureText;
  EXPECT_EQ(found.Mode, LoadMode::LooseFiles);
  EXPECT_TRUE(found.Config.Debug);
  // The leading "./" is resolved away while the fragment "#/a" stays. Searching for the end part
  // avoids depending on where the sandbox was made.
  EXPECT_NE(found.Address.find("/site/index.html#/a"), std::string::npos) << found.Address;
}

TEST(SelectLooseFolder, ServeAtRootStartsAtTheOriginsRootAndKeepsTheRoute) {
  test::Sandbox sandbox;
  const std::string folder = (sandbox / "site").string() + "/";
  // The page lies one folder down and carries a query and a fragment, so each part of the address
  // can be followed into the result.
  test::WriteFile(sandbox / "site/preload.json",
                  test::ToBytes(R"({"ServeAtRoot": true, "DevServer": "http://127.0.0.1:5173/",)"
                                R"( "MainWindow": {"url": "./web/index.html?x=1#/a"}})"));
  const StartupResult found = SelectLooseFolder(folder);
  ASSERT_TRUE(found.Ok()) << found.FailureText;
  EXPECT_TRUE(found.Config.ServeAtRoot);
  EXPECT_EQ(found.Config.DevServer, "http://127.0.0.1:5173/");
  EXPECT_EQ(found.RootFolder, folder);
  // "./web/index.html?x=1#/a" loses its "./" and is placed under the origin. The path counts from
  // the folder, not from the page's own directory, so "web/" remains.
  EXPECT_EQ(found.Address, "orvex://app/web/index.html?x=1#/a");

  PackageTable table;
  test::WriteFile(
      sandbox / "dist/app.pkg",
      test::MakeArchive({{"preload.json", R"({"ServeAtRoot": true,)"
                                          R"( "MainWindow": {"url": "index.html"}})"}}));
  const std::string dist = (sandbox / "dist").string() + "/";
  // The same setting read from a package must give the same kind of address as loose files do.
  const StartupResult packaged = SelectPackageFile(dist, dist + "app.pkg", "", table);
  ASSERT_TRUE(packaged.Ok()) << packaged.FailureText;
  // The package's path with a slash added serves as the root, as if the package were a folder.
  EXPECT_EQ(packaged.RootFolder, dist + "app.pkg/");
  EXPECT_EQ(packaged.Address, "orvex://app/index.html");
}

// A newcomer reads which file is wrong and where, not only that it is.
TEST(SelectLooseFolder, ARefusedDescriptionNamesTheFileTheLineTheColumnAndTheReason) {
  test::Sandbox sandbox;
  const std::string folder = (sandbox / "site").string() + "/";
  const std::string file = folder + "preload.json";
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"{\n  \"MainWindow\": {\"url\": \"./index.html\",}\n}\n",
       file + ": line 2, column 40: syntax error while parsing object key - unexpected '}'; "
              "expected string literal"},
      {"{\"Width\": 3}", file + ": no \"MainWindow\" object"},
      {"{\"MainWindow\": {\"Width\": 3}}", file + ": \"MainWindow\" has no \"url\""},
      {"{\"MainWindow\": {\"url\": 3}}", file + ": \"MainWindow.url\" is not text"},
      {"[1]", file + ": the text is not a JSON object"},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same file, so the selection must read it afresh each time.
    test::WriteFile(sandbox / "site/preload.json", test::ToBytes(c.text));
    const StartupResult result = SelectLooseFolder(folder);
    EXPECT_EQ(result.Failure, StartupFailure::PreloadFailed) << c.text;
    // The whole text is compared, so the file's full path and the reason are both fixed by this
    // test.
    EXPECT_EQ(result.FailureText, "Load preload.json failed!\n" + c.expected) << c.text;
  }
}

TEST(SelectPackageFile, APackageFileRunsAsTheResourceFoldersAppPkgWhateverItsName) {
  test::Sandbox sandbox;
  const std::string folder = (sandbox / "dist").string() + "/";
  // The name has a space and differs from "app.pkg", so an address built from the real file name
  // would show up below.
  test::WriteFile(sandbox / "dist/My App.pkg",
                  test::MakeArchive({{"preload.json", R"({"MainWindow": {"url": "./x.html"}})"},
                                     {"x.html", "<p>x</p>"}}));
  PackageTable table;
  const StartupResult found = SelectPackageFile(folder, folder + "My App.pkg", "", table);
  ASSERT_TRUE(found.Ok()) << found.FailureText;
  EXPECT_EQ(found.Mode, LoadMode::PackageFile);
  // The "./" is kept in this address, unlike the one made with ServeAtRoot.
  EXPECT_EQ(found.Address, folder + "app.pkg/./x.html");
  // The entry is found under "app.pkg", the name the address uses, although no file of that name
  // is on disk.
  EXPECT_EQ(test::Text(table.GetVFStream(folder + "app.pkg/x.html")), "<p>x</p>");

  test::WriteFile(sandbox / "dist/empty.pkg", test::MakeArchive({{"x.html", "<p>x</p>"}}));
  const StartupResult empty = SelectPackageFile(folder, folder + "empty.pkg", "", table);
  EXPECT_EQ(empty.Failure, StartupFailure::PreloadFailed);
  EXPECT_EQ(empty.FailureText, "Load preload.json failed!\n" + folder +
                                   "empty.pkg holds no preload.json at its top level");
}

}  // namespace
}  // namespace orvex
