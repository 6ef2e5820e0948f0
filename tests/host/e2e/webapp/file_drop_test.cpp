// Drags from another program (a small X drag-and-drop source standing in for
// the file manager or a browser) dropped on an Orvex window: the page's
// dragover and drop handlers run and get the dropped files, and a page
// without handlers is not replaced by what was dropped.
//
// WebKitGTK 2.50 itself gives pages no File objects for drops from another
// program; the host hands a package page the files of the drag over its own
// window (host/core/browser/dropped_files.h).
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/host/http/loopback_http_server.h"

namespace orvex::e2e {
namespace {

class FileDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

struct Dropped {
  std::string caption;
  std::string stderrText;
  std::string otherCaption;  // the window named by `otherWindow`, after the drop
};

// Drags `uri` over the middle of Orvex's window and drops it once
// `overCaption` shows the page saw the drag (or, when empty, once the window
// answers that it would take it), then waits for `doneCaption` (and
// `doneStderr` in the host's debug output). With `otherWindow`, the drag
// starts once a window of that caption (opened by the page) is up.
Dropped DragOnto(const std::string& page, const std::string& uri, const std::string& overCaption,
                 const std::string& doneCaption, const std::string& doneStderr = {},
                 const std::map<std::string, std::string>& moreFiles = {},
                 const std::string& otherWindow = {}) {
  Sandbox box("file-drop");
  box.InstallHost();
  box.WriteFile("resource/preload.json",
                R"({"MainWindow": {"url": "./index.html", "Width": 320, "Height": 240}})");
  box.WriteFile("resource/index.html", page);
  for (const auto& [name, text] : moreFiles) box.WriteFile("resource/" + name, text);
  Child orvex({box.Program().string()}, {{"isDebug", "1"}});
  // The page's window, by its caption: another window the page opens may
  // come up first.
  std::vector<unsigned long> ready;
  if (!WaitUntil([&] { return !(ready = WindowsNamed("ready")).empty(); }))
    return {"no window", orvex.Stderr(), {}};
  const std::optional<unsigned long> window = ready.front();
  std::vector<unsigned long> others;
  if (!otherWindow.empty() &&
      !WaitUntil([&] { return !(others = WindowsNamed(otherWindow)).empty(); }))
    return {"no window " + otherWindow, orvex.Stderr(), {}};
  Child source({ORVEX_XDND_SOURCE_EXE, std::to_string(*window), uri});
  std::string log;
  const auto said = [&](const std::string& line) {
    const auto got = source.ReadLine();
    log += "[" + got.value_or("nothing") + "]";
    return got == line;
  };
  if (!said("ready") || !said("accepted")) return {"no drag: " + log, orvex.Stderr(), {}};
  if (!overCaption.empty() &&
      !WaitUntil([&] { return WindowName(*window).rfind(overCaption, 0) == 0; }))
    return {"not seen over the page: " + WindowName(*window), orvex.Stderr(), {}};
  source.WriteLine("drop");
  said("finished 1");
  Dropped result;
  WaitUntil([&] {
    result.caption = WindowName(*window);
    return result.caption == doneCaption &&
           (doneStderr.empty() || orvex.StderrContains(doneStderr));
  });
  // Whatever came after the drop has arrived by now: the caption once more.
  if (!doneStderr.empty()) result.caption = WindowName(*window);
  if (!others.empty()) {
    // The other window looks for the drop's files ten times a second.
    WaitUntil([] { return false; }, std::chrono::milliseconds(500));
    result.otherCaption = WindowName(others.front());
  }
  result.stderrText = log + "\n" + orvex.Stderr();
  source.WaitExit();
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
  return result;
}

// Another window of the program, with a remote frame: both keep asking for
// the drop's files, and report what they got (the remote frame to its
// parent). Its caption stays "other clean" while they get nothing.
const std::string kOtherWindow = R"(<!doctype html><title>other</title><script>
let state = "other clean";
addEventListener("message", (e) => { if (e.data !== "refused") state = "other leaked remote " + e.data; });
setInterval(() => {
  const r = new XMLHttpRequest();
  r.open("GET", "orvex://app/.orvex-drop/list", false);
  r.send();
  if (r.responseText !== "[]") state = "other leaked " + r.responseText;
  document.title = state;
}, 100);
</script><iframe src="REMOTE"></iframe>)";

const char kRemoteFrame[] = R"(<!doctype html><script>
setInterval(async () => {
  let got;
  try { got = await (await fetch("orvex://app/.orvex-drop/list")).text(); } catch (e) { got = "refused"; }
  parent.postMessage(got, "*");
}, 200);
</script>)";

// The page's handlers see the drag and, on the drop, the file itself: its
// name, type and every byte. Before any drag the page can read no file
// through the drop address.
TEST_F(FileDropTest, ADroppedFileReachesThePagesDragAndDropHandlersWithItsBytes) {
  testing::Sandbox files;
  const fs::path file = files.Root() / "notes.txt";
  orvex::testing::WriteFileBytes(file, std::string("\0\xff\xe4\xb8\xad ok", 8));
  orvex::testing::WriteFileBytes(files.Root() / "remote.html", kRemoteFrame);
  testing::LoopbackHttpServer http(files.Root());
  std::string other = kOtherWindow;
  other.replace(other.find("REMOTE"), 6, http.Url("/files/remote.html"));
  const Dropped dropped = DragOnto(
      R"PAGE(<!doctype html><body style="height:100vh">
<script>
const before = new XMLHttpRequest();
before.open("GET", "orvex://app/.orvex-drop/list", false);
before.send();
const nothing = new XMLHttpRequest();
nothing.open("GET", "orvex://app/.orvex-drop/0", false);
nothing.send();
window.open("other.html");
document.title = before.responseText === "[]" && nothing.status === 404 ? "ready" : "leaked";
document.addEventListener("dragover", (e) => {
  e.preventDefault();
  document.title = "over " + e.dataTransfer.types.join(",");
});
document.addEventListener("drop", async (e) => {
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  const item = e.dataTransfer.items[0];
  document.title = "drop " + e.dataTransfer.types.join(",") + " " + e.dataTransfer.files.length +
                   " " + (file ? file.name + " " + file.size + " " + item.kind + " " +
                          new Uint8Array(await file.arrayBuffer()).join(".") : "no File");
});
</script>)PAGE",
      "file://" + file.string(), "over text/uri-list",
      "drop text/uri-list,text/html,Files 1 notes.txt 8 file 0.255.228.184.173.32.111.107");
  EXPECT_EQ(dropped.caption,
            "drop text/uri-list,text/html,Files 1 notes.txt 8 file 0.255.228.184.173.32.111.107")
      << dropped.stderrText;
}

TEST_F(FileDropTest, ALinkDroppedOnAPageWithoutHandlersDoesNotReplaceIt) {
  // No handlers: WebKit would open the dropped address in place of the
  // page; the host ignores that one navigation (and says so in its debug
  // output).
  const Dropped dropped =
      DragOnto(R"(<!doctype html><title>ready</title>
<script>addEventListener("pagehide", () => { document.title = "left"; });</script>)",
               "http://example.test/dropped-link", "", "ready", "FileDrop: the page did not take");
  EXPECT_EQ(dropped.caption, "ready") << dropped.stderrText;
  EXPECT_NE(dropped.stderrText.find("FileDrop: the page did not take "
                                    "[http://example.test/dropped-link]"),
            std::string::npos)
      << dropped.stderrText;
}

}  // namespace
}  // namespace orvex::e2e
