// The development loop's start: `Orvex --app DIR` (or ORVEX_APP_DIR) and
// the folder of loose files it runs, wherever that folder is.
#include <gtest/gtest.h>

#include "host/core/startup/host_arguments.h"
#include "host/core/startup/startup_selection.h"
#include "tests/host/core/package/test_support.h"

namespace orvex {
namespace {

TEST(HostArguments, TheAppFolderComesFromTheCommandLineOrTheVariable) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> variable;
    std::string folder;
    bool inspect;
    std::string error;
    std::vector<std::string> ignored = {};
  };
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
  };
  for (const Case& c : cases) {
    const HostArgumentsResult result = ParseHostArguments(c.args, c.variable);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.Error, c.error) << label;
    if (!c.error.empty()) continue;
    EXPECT_EQ(result.Arguments.AppFolder, c.folder) << label;
    EXPECT_EQ(result.Arguments.Inspect, c.inspect) << label;
    EXPECT_EQ(result.Ignored, c.ignored) << label;
  }
}

TEST(SelectLooseFolder, RunsTheFoldersPreloadAndNeverLooksForAPackage) {
  test::Sandbox sandbox;
  const std::string folder = (sandbox / "site").string() + "/";
  std::filesystem::create_directories(sandbox / "site");
  // A package beside it is not the application being worked on.
  test::WriteFile(sandbox / "site/app.pkg",
                  test::MakeArchive({{"preload.json", R"({"MainWindow": {"url": "pkg.html"}})"}}));
  StartupResult missing = SelectLooseFolder(folder);
  EXPECT_EQ(missing.Failure, StartupFailure::PreloadFailed);
  EXPECT_EQ(missing.FailureText, "Load preload.json failed!");

  test::WriteFile(sandbox / "site/preload.json",
                  test::ToBytes(R"({"Debug": true, "MainWindow": {"url": "./index.html#/a"}})"));
  const StartupResult found = SelectLooseFolder(folder);
  ASSERT_TRUE(found.Ok()) << found.FailureText;
  EXPECT_EQ(found.Mode, LoadMode::LooseFiles);
  EXPECT_TRUE(found.Config.Debug);
  EXPECT_NE(found.Address.find("/site/index.html#/a"), std::string::npos) << found.Address;
}

}  // namespace
}  // namespace orvex
