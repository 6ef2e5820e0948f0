// window.open and target=_blank in the real Orvex: a package address opens
// another window of the program, a web address the user asked for goes to
// the user's default program (a test association that records what it was
// handed).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

#include "harness.h"

namespace orvex::e2e {
namespace {

class NewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

TEST_F(NewWindowTest, PackageAddressesOpenWindowsAndWebAddressesTheDefaultProgram) {
  Sandbox box("new-window");
  box.InstallHost();
  box.WriteFile("resource/preload.json",
                R"({"MainWindow": {"url": "./index.html", "Width": 300, "Height": 200}})");
  box.WriteFile("resource/index.html", R"(<!doctype html><title>opener</title><body>
<a id="blank" href="second.html" target="_blank">second</a><script>
const opened = window.open("other.html?from=opener");
document.addEventListener("keydown", () => window.open("http://example.test/some/page?x=1"));
document.getElementById("blank").click();
document.title = "opener " + (opened === null ? "null" : "window");
</script>)");
  box.WriteFile("resource/other.html",
                "<!doctype html><script>document.title = 'other ' + location.search;</script>");
  box.WriteFile("resource/second.html", "<!doctype html><title>second</title>");
  // The user's browser, as the desktop knows it: a program that writes down
  // the address it was given.
  const fs::path record = box.Root() / "browser-was-given.txt";
  box.WriteFile("data/applications/recorder.desktop",
                "[Desktop Entry]\nType=Application\nName=Recorder\nExec=/bin/sh -c 'printf %s "
                "\"$1\" > " +
                    record.string() +
                    "' sh %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  box.WriteFile("config/mimeapps.list",
                "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                "x-scheme-handler/https=recorder.desktop\n");
  Child orvex({box.Program().string()},
              {{"XDG_DATA_HOME", (box.Root() / "data").string()},
               {"XDG_CONFIG_HOME", (box.Root() / "config").string()},
               // WebKit's network process needs the system's GSettings schemas.
               {"XDG_DATA_DIRS", (box.Root() / "data").string() + ":/usr/local/share:/usr/share"}});
  std::vector<std::string> names;
  const bool all = WaitUntil([&] {
    names.clear();
    for (unsigned long w : WindowsOfPid(orvex.Pid(), true)) names.push_back(WindowName(w));
    std::sort(names.begin(), names.end());
    return names.size() >= 3 && names[0].rfind("opener", 0) == 0 &&
           names[1].rfind("other", 0) == 0 && names[2] == "second";
  });
  EXPECT_TRUE(all) << ::testing::PrintToString(names) << orvex.Stderr();
  if (names.size() > 1) {
    EXPECT_EQ(names[0], "opener null");
    EXPECT_EQ(names[1], "other ?from=opener");
  }
  // The page's windows have a title bar and borders, as a browser's popups
  // do; the program's own window stays frameless.
  for (unsigned long w : WindowsOfPid(orvex.Pid(), true)) {
    const std::string name = WindowName(w);
    const std::string extents = WindowProperty(w, "_NET_FRAME_EXTENTS");
    if (name.rfind("opener", 0) == 0)
      EXPECT_NE(extents.find("= 0, 0, 0, 0"), std::string::npos) << name << ": " << extents;
    else
      EXPECT_TRUE(std::regex_search(extents, std::regex(R"(= \d+, \d+, [1-9]\d*, )")))
          << name << ": " << extents;
  }
  // Web addresses go out only when the user asked: a key press.
  const auto opener = WindowsNamed("opener null");
  ASSERT_EQ(opener.size(), 1u);
  Activate(opener[0]);
  RunProgram({"xdotool", "key", "--clearmodifiers", "n"});
  EXPECT_TRUE(WaitUntil([&] {
    return ReadFileBytes(record) == "http://example.test/some/page?x=1";
  })) << ReadFileBytes(record);
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
}

}  // namespace
}  // namespace orvex::e2e
