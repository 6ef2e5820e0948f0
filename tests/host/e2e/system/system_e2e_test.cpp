// The system calls end to end: pages in the bridge test host ask SYS about
// the screen, pictures, known folders and windows, and open files in the
// user's programs; the answers are compared with what the X server, the
// files and a recording program say.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"
#include "page_reports.h"

namespace orvex::e2e {
namespace {

// Checks the SYS calls about screen, taskbar, pictures, folders and programs against facts set up
// or measured outside the host. A test prepares its surroundings first, then lists Query values,
// which ScriptReporting turns into a page and ExpectReports reads back in the same order. The
// surroundings come from files in the Sandbox, from environment variables pointing there, or from
// the testkit program run as a separate process. Tests that also check the host's traces start it
// with kDebug or set isDebug themselves.
class SystemE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

const std::map<std::string, std::string> kDebug = {{"isDebug", "1"}};

// A file that cannot be opened gives an empty text, so this can be polled before the file exists.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each case is one script expression whose JSON the page reports.
struct Query {
  // Becomes the first argument of JSON.stringify, so several calls must be wrapped in an array; a
  // bare comma would turn the second into another argument.
  std::string expression;
  // Compared as text, so the order of the members and the absence of spaces matter.
  std::string expected;
};

// Each query has its own try block. One that throws still sends a report, "threw ...", and the
// later answers keep their places.
std::string ScriptReporting(const std::vector<Query>& queries) {
  std::string script = "window.addEventListener(\"load\", () => {\n";
  for (const Query& q : queries)
    script += "  try { report(JSON.stringify(" + q.expression +
              ")); } catch (e) { report(\"threw \" + e); }\n";
  return script + "});";
}

void ExpectReports(Child& host, const std::vector<Query>& queries) {
  for (const Query& q : queries) EXPECT_EQ(ReadReport(host), q.expected) << q.expression;
}

// Expects a single monitor at 0,0 that covers the whole screen, and no panel reserving space,
// since the taskbar height must be 0.
TEST_F(SystemE2E, QueriesAnswerWhatTheScreenAndTheSystemSay) {
  const auto [width, height] = ScreenSize();
  const std::string w = std::to_string(width), h = std::to_string(height);
  const std::vector<Query> queries = {
      {R"([SYS("GetVersion"), SYS("IsWin7"), SYS("IsWin10"), SYS("IsWin11"), SYS("getversion")])",
       R"(["",false,false,false,""])"},
      {R"(SYS("GetMonitors"))",
       R"([{"Index":0,"Primary":true,"Left":0,"Right":)" + w + R"(,"Top":0,"Bottom":)" + h + "}]"},
      {R"(SYS("GetDesktopSize"))", R"({"Width":)" + w + R"(,"Height":)" + h + "}"},
      {R"(SYS("GetTaskbarInfo"))", R"({"Height":0,"AutoHide":0})"},
      {R"([SYS("IsWindow", GetWindowHandle()), SYS("IsWindow", 0), SYS("IsWindow", 3)])",
       "[true,false,false]"},
      {R"(SYS("ExecuteLocalScript", "1 + 1", ""))", R"("")"},
  };
  Sandbox box("system-queries");
  auto host = OpenReportingPage(box, "queries.html", ScriptReporting(queries), kDebug);
  ExpectReports(*host, queries);
  EXPECT_TRUE(host->StderrContains("IsWindow > 0x0,result:False")) << host->Stderr();
}

TEST_F(SystemE2E, TheTaskbarIsTheStripADockWindowReserves) {
  // The dock window lasts only as long as this process, so it has to stay alive until the page has
  // answered.
  Child dock({ORVEX_SYSTEM_TESTKIT_EXE, "dock", "40"});
  ASSERT_EQ(dock.ReadLine(), "ready");
  const auto [width, height] = ScreenSize();
  // The window manager takes the strut off the work area.
  ASSERT_TRUE(WaitUntil([&, h = height] {
    return WindowProperty(RootWindowId(), "_NET_WORKAREA").find(std::to_string(h - 40)) !=
           std::string::npos;
  })) << WindowProperty(RootWindowId(), "_NET_WORKAREA");
  const std::vector<Query> queries = {
      {R"(SYS("GetTaskbarInfo"))", R"({"Height":40,"AutoHide":0})"}};
  Sandbox box("system-taskbar");
  auto host = OpenReportingPage(box, "taskbar.html", ScriptReporting(queries));
  ExpectReports(*host, queries);
}

TEST_F(SystemE2E, ImageSizesComeFromEveryDecoderAndUnreadableFilesAnswerZero) {
  Sandbox box("system-images");
  const fs::path pictures = box.Root() / "pictures";
  fs::create_directories(pictures);
  // Without the pictures the size checks mean nothing, so a failure here ends the test.
  ASSERT_EQ(RunProgram({ORVEX_SYSTEM_TESTKIT_EXE, "pictures", pictures.string()}).exitCode, 0);
  // The sizes repeat those the testkit writes, and the two lists must change together. broken.png
  // and notes.png exist but hold no picture, while missing.png is never written.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"wide.png", R"({"Width":30,"Height":20})"},    {"photo.jpg", R"({"Width":17,"Height":9})"},
      {"plain.bmp", R"({"Width":7,"Height":5})"},     {"icon.ico", R"({"Width":16,"Height":16})"},
      {"scan.tif", R"({"Width":11,"Height":13})"},    {"dot.gif", R"({"Width":1,"Height":1})"},
      {"drawing.svg", R"({"Width":40,"Height":25})"}, {"missing.png", R"({"Width":0,"Height":0})"},
      {"broken.png", R"({"Width":0,"Height":0})"},    {"notes.png", R"({"Width":0,"Height":0})"},
  };
  std::vector<Query> queries;
  for (const auto& [name, expected] : files)
    queries.push_back({"SYS(\"GetImageInfo\", \"" + (pictures / name).string() + "\")", expected});
  auto host = OpenReportingPage(box, "images.html", ScriptReporting(queries), kDebug);
  ExpectReports(*host, queries);
  // The two files that exist and do not decode are traced; the missing one is not.
  EXPECT_EQ(host->StderrCount("Error!GetImageInfo,Exception:"), 2u) << host->Stderr();
}

// HOME and the two XDG variables point into the sandbox, so the answers do not depend on the
// account running the test. A GUID is accepted in lower case too. One without a folder here
// answers an empty text, but text that is no GUID is an error: null, with a trace.
TEST_F(SystemE2E, KnownFoldersAreTheDesktopsFoldersAndOtherTextIsAnError) {
  Sandbox box("system-folders");
  const std::string home = (box.Root() / "home").string(),
                    config = (box.Root() / "config").string(),
                    data = (box.Root() / "data").string();
  // Desk is not the customary folder name, so an answer ending in it shows that this file was read
  // and $HOME expanded.
  box.WriteFile("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
  const std::vector<Query> queries = {
      {R"(SYS("GetShellKnowPath", "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"))",
       "\"" + home + "/Desk\""},
      {R"(SYS("GetShellKnowPath", "{3eb685db-65f9-4cf6-a03a-e3ef65729f3d}"))",
       "\"" + config + "\""},
      {R"(SYS("GetShellKnowPath", "{A77F5D77-2E2B-44C3-A6A2-ABA601054A51}"))",
       "\"" + data + "/applications\""},
      {R"(SYS("GetShellKnowPath", "{5E6C858F-0E22-4760-9AFE-EA3317B67173}"))", "\"" + home + "\""},
      {R"(SYS("GetShellKnowPath", "{F38BF404-1D43-42F2-9305-67DE0B28FC23}"))", R"("/")"},
      {R"(SYS("GetShellKnowPath", "{82A74AEB-AEB4-465C-A014-D097EE346D63}"))", R"("")"},
      {R"(SYS("GetShellKnowPath", "{724EF170-A42D-4FEF-9F26-B60E846FBA4F}"))", R"("")"},
      {R"(SYS("GetShellKnowPath", "{00000000-0000-0000-0000-000000000000}"))", R"("")"},
      {R"(SYS("GetShellKnowPath", "Desktop"))", "null"},
  };
  auto host = OpenReportingPage(
      box, "folders.html", ScriptReporting(queries),
      {{"isDebug", "1"}, {"HOME", home}, {"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}});
  ExpectReports(*host, queries);
  EXPECT_TRUE(host->StderrContains("Error!JSCALL_SYS,Exception:not a GUID: Desktop"))
      << host->Stderr();
  EXPECT_TRUE(
      host->StderrContains("Error!ShellKnownPath.GetFolderPath exception : Cannot convert "
                           "to CSIDL - {00000000-0000-0000-0000-000000000000}"));
}

TEST_F(SystemE2E, OpenUrlStartsTheUsersProgramForAFileAndAnswersTwoForAMissingOne) {
  Sandbox box("system-open");
  const fs::path opened = box.Root() / "opened.txt";
  // Writes its first argument without a newline, so the recorded text can be compared directly
  // with the path. The target stands in single quotes and must not contain one.
  box.WriteFile("record.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n");
  // The desktop entry runs the script directly, which needs the execute permission.
  fs::permissions(box.Root() / "record.sh", fs::perms::owner_all);
  // %f is replaced by the path of the opened file, which becomes $1 in the script.
  box.WriteFile("data/applications/orvex-record.desktop",
                "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                    (box.Root() / "record.sh").string() + " %f\nMimeType=text/plain;\n");
  // Makes the recorder the default for text/plain. Both files are found only because XDG_DATA_HOME
  // and XDG_CONFIG_HOME are set for the host below.
  box.WriteFile("config/mimeapps.list",
                "[Default Applications]\ntext/plain=orvex-record.desktop\n");
  box.WriteFile("notes.txt", "some notes\n");
  const std::string notes = (box.Root() / "notes.txt").string();
  const std::vector<Query> queries = {
      {"SYS(\"OpenUrl\", \"" + notes + "\")", "42"},
      {R"(SYS("OpenUrl", "/no/such/file.txt"))", "2"},
  };
  auto host = OpenReportingPage(box, "open.html", ScriptReporting(queries),
                                {{"XDG_DATA_HOME", (box.Root() / "data").string()},
                                 {"XDG_CONFIG_HOME", (box.Root() / "config").string()}});
  ExpectReports(*host, queries);
  // The answer 42 does not wait for the recorder to finish, so its file is polled; a missing or
  // half-written one simply leads to another try.
  EXPECT_TRUE(WaitUntil([&] { return ReadText(opened) == notes; })) << ReadText(opened);
}

}  // namespace
}  // namespace orvex::e2e
