// The file and folder dialogs driven by key presses, as a user would: the
// page opens one dialog after the other and reports each answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"
#include "page_reports.h"

namespace orvex::e2e {
namespace {

class DialogsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

std::string VisibleWindow(const std::string& title) {
  const auto ids = WindowsNamed(title, NameMatch::Exact, true);
  return ids.empty() ? std::string() : std::to_string(ids.front());
}

void SendKeys(const std::string& window, const std::vector<std::string>& keys) {
  RunProgram({"/usr/bin/xdotool", "windowactivate", "--sync", window});
  for (const std::string& key : keys) {
    if (key.rfind("type:", 0) == 0)
      RunProgram({"/usr/bin/xdotool", "type", "--delay", "20", key.substr(5)});
    else if (key.rfind("wait:", 0) == 0)
      WaitUntil([&] { return !WindowsNamed(key.substr(5), NameMatch::Contains, true).empty(); });
    else
      RunProgram({"/usr/bin/xdotool", "key", "--delay", "50", key});
  }
}

std::string ActiveWindow() {
  std::string id = RunProgram({"/usr/bin/xdotool", "getactivewindow"}).out;
  return id.substr(0, id.find('\n'));
}

// Waits for the dialog's window, gives it the focus and sends the keys:
// "type:TEXT" types text, "wait:TEXT" waits for a window whose title holds
// TEXT, anything else is a key name. A file list fills in after the dialog
// shows, so keys that act on it are sent again while the dialog stays open
// and still has the focus (never to whatever took its place).
bool Drive(const std::string& title, const std::vector<std::string>& keys,
           bool againWhileOpen = false) {
  std::string window;
  if (!WaitUntil([&] { return !(window = VisibleWindow(title)).empty(); })) return false;
  SendKeys(window, keys);
  if (!againWhileOpen) return true;
  for (int round = 0; round < 10; ++round) {
    if (WaitUntil([&] { return VisibleWindow(title).empty(); }, std::chrono::seconds(3)))
      return true;
    if (VisibleWindow(title) != window || ActiveWindow() != window) continue;
    for (const std::string& key : keys) RunProgram({"/usr/bin/xdotool", "key", key});
  }
  return VisibleWindow(title).empty();
}

TEST_F(DialogsE2E, OpenSaveAndFolderDialogsAnswerWhatTheUserChose) {
  Sandbox box("dialogs");
  const fs::path files = box.Root() / "files";
  box.WriteFile("files/a.txt", "12345");
  box.WriteFile("files/b.DAT", "1234567");
  box.WriteFile("files/noext", "");
  fs::create_directories(box.Root() / "folders" / "sub");
  // A sparse file of 5 000 000 000 bytes: its size reaches the page wrapped
  // to 32 bits.
  std::ofstream(files / "big.bin").close();
  ASSERT_EQ(truncate((files / "big.bin").c_str(), 5000000000LL), 0);
  const std::string f = files.string(), folders = (box.Root() / "folders").string();
  const auto q = [](const std::string& text) { return "\"" + text + "\""; };
  const std::vector<std::string> calls = {
      "SYS(\"OpenDialog\", \"Pick several\", " + q(f) + ", \"\", true)",
      "SYS(\"OpenDialog\", \"Pick one\", " + q(f) + ", \"Text|*.txt\")",
      "SYS(\"OpenDialog\", \"Pick none\", " + q(f) + ", \"\")",
      "SYS(\"SaveDialog\", \"Save it\", " + q(f + "/") + ", \"Text|*.txt\", \"a.txt\")",
      "SYS(\"SaveDialog\", \"Save nothing\", " + q(f) + ", \"\", \"new.txt\")",
      "SYS(\"SelectDirectory\", \"Choose a folder\", " + q(folders) + ")",
  };
  std::string script =
      "function show(v) { report(v === undefined ? \"undefined\" : JSON.stringify(v)); }\n"
      "window.addEventListener(\"load\", () => {\n"
      "  report(String(GetWindowHandle()));\n";
  for (const std::string& call : calls) script += "  show(" + call + ");\n";
  auto host = OpenReportingPage(box, "dialogs.html", script + "});");
  const unsigned long page = std::stoul(ReadReport(*host));
  // The dialog belongs to the page's window.
  std::string dialog;
  ASSERT_TRUE(WaitUntil([&] { return !(dialog = VisibleWindow("Pick several")).empty(); }));
  std::ostringstream pageHex;
  pageHex << "0x" << std::hex << page;
  EXPECT_NE(WindowProperty(std::stoul(dialog), "WM_TRANSIENT_FOR").find(pageHex.str()),
            std::string::npos)
      << WindowProperty(std::stoul(dialog), "WM_TRANSIENT_FOR");
  // Every file, the one without a dot too: an empty filter is "*.*".
  ASSERT_TRUE(Drive("Pick several", {"ctrl+a", "Return"}, true));
  EXPECT_EQ(ReadReport(*host), R"([{"Path":")" + f + R"(/a.txt","FileSize":5},{"Path":")" + f +
                                   R"(/b.DAT","FileSize":7},{"Path":")" + f +
                                   R"(/big.bin","FileSize":705032704},{"Path":")" + f +
                                   R"(/noext","FileSize":0}])");
  ASSERT_TRUE(Drive("Pick one", {"type:" + f + "/a.txt", "Return"}));
  EXPECT_EQ(ReadReport(*host), R"([{"Path":")" + f + R"(/a.txt","FileSize":5}])");
  ASSERT_TRUE(Drive("Pick none", {"Escape"}));
  EXPECT_EQ(ReadReport(*host), "undefined");
  ASSERT_TRUE(Drive("Save it", {"Return", "wait:already exists", "alt+r"}));
  EXPECT_EQ(ReadReport(*host), "\"" + f + "/a.txt\"");
  ASSERT_TRUE(Drive("Save nothing", {"Escape"}));
  EXPECT_EQ(ReadReport(*host), R"("")");
  ASSERT_TRUE(Drive("Choose a folder", {"type:" + folders + "/sub/", "Return"}));
  EXPECT_EQ(ReadReport(*host), "\"" + folders + "/sub\"");
}

// A name whose bytes are not UTF-8 would reach the page with U+FFFD in it
// and name nothing when handed back: the dialog refuses it and stays open,
// and the user can cancel or choose another.
TEST_F(DialogsE2E, ANameThatIsNotUtf8IsRefusedInTheDialog) {
  Sandbox box("dialogs-names");
  const fs::path files = box.Root() / "files";
  box.WriteFile("files/good.txt", "good");
  std::ofstream(files / "caf\xE9.dat") << "latin-1 name";
  const std::string f = files.string();
  auto host = OpenReportingPage(box, "names.html", R"(
function show(v) { report(v === undefined ? "undefined" : JSON.stringify(v)); }
window.addEventListener("load", () => {
  show(SYS("OpenDialog", "Pick the odd one", ")" + f + R"(", "", true));
  show(SYS("OpenDialog", "Pick the good one", ")" + f + R"(", ""));
});
)");
  // The file list fills in after the dialog shows: select both and accept
  // until the refusal comes. (A filter would not find the odd name: GTK
  // matches patterns against the name it shows, with "(invalid encoding)".)
  std::string chooser, refusal;
  ASSERT_TRUE(WaitUntil([&] { return !(chooser = VisibleWindow("Pick the odd one")).empty(); }));
  for (int round = 0; round < 10 && refusal.empty(); ++round) {
    SendKeys(chooser, {"ctrl+a", "Return"});
    WaitUntil([&] { return !(refusal = VisibleWindow("This name cannot be used")).empty(); },
              std::chrono::seconds(3));
  }
  ASSERT_FALSE(refusal.empty()) << "the page was told: "
                                << ReadReport(*host, std::chrono::seconds(1));
  SendKeys(refusal, {"Return"});
  ASSERT_TRUE(WaitUntil([&] { return VisibleWindow("This name cannot be used").empty(); }));
  EXPECT_EQ(VisibleWindow("Pick the odd one"), chooser);  // still open
  ASSERT_TRUE(Drive("Pick the odd one", {"Escape"}));
  EXPECT_EQ(ReadReport(*host), "undefined");
  ASSERT_TRUE(Drive("Pick the good one", {"type:" + f + "/good.txt", "Return"}));
  EXPECT_EQ(ReadReport(*host), R"([{"Path":")" + f + R"(/good.txt","FileSize":4}])");
}

}  // namespace
}  // namespace orvex::e2e
