// Drags from another program (a small X drag-and-drop source standing in for
// the file manager or a browser) dropped on an Orvex window: the page's
// dragover and drop handlers run, and a page without handlers is not
// replaced by what was dropped.
//
// WebKitGTK 2.50 gives pages no File objects for drops from outside
// (dataTransfer.files stays empty and a file: uri-list reads as ""): the
// engine turned file access in DataTransfer off on its non-Apple ports. The
// test holds what the host controls and notes that.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "harness.h"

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
};

// Drags `uri` over the middle of Orvex's window and drops it once
// `overCaption` shows the page saw the drag (or, when empty, once the window
// answers that it would take it), then waits for `doneCaption` (and
// `doneStderr` in the host's debug output).
Dropped DragOnto(const std::string& page, const std::string& uri, const std::string& overCaption,
                 const std::string& doneCaption, const std::string& doneStderr = {}) {
  Sandbox box("file-drop");
  box.InstallHost();
  box.WriteFile("resource/preload.json",
                R"({"MainWindow": {"url": "./index.html", "Width": 320, "Height": 240}})");
  box.WriteFile("resource/index.html", page);
  Child orvex({box.Program().string()}, {{"isDebug", "1"}});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  if (!window) return {"no window", orvex.Stderr()};
  WaitUntil([&] { return WindowName(*window) == "ready"; });
  Child source({ORVEX_XDND_SOURCE_EXE, std::to_string(*window), uri});
  std::string log;
  const auto said = [&](const std::string& line) {
    const auto got = source.ReadLine();
    log += "[" + got.value_or("nothing") + "]";
    return got == line;
  };
  if (!said("ready") || !said("accepted")) return {"no drag: " + log, orvex.Stderr()};
  if (!overCaption.empty() &&
      !WaitUntil([&] { return WindowName(*window).rfind(overCaption, 0) == 0; }))
    return {"not seen over the page: " + WindowName(*window), orvex.Stderr()};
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
  result.stderrText = log + "\n" + orvex.Stderr();
  source.WaitExit();
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
  return result;
}

TEST_F(FileDropTest, ADroppedFileReachesThePagesDragAndDropHandlers) {
  testing::Sandbox files;
  const fs::path file = files.Root() / "notes.txt";
  orvex::testing::WriteFileBytes(file, "dropped text");
  const Dropped dropped =
      DragOnto(R"PAGE(<!doctype html><title>ready</title><body style="height:100vh">
<script>
document.addEventListener("dragover", (e) => {
  e.preventDefault();
  document.title = "over " + e.dataTransfer.types.join(",");
});
document.addEventListener("drop", async (e) => {
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  document.title = "drop " + e.dataTransfer.types.join(",") + " " +
                   (file ? file.name + " " + await file.text() : "(no File from the engine)");
});
</script>)PAGE",
               "file://" + file.string(), "over text/uri-list",
               "drop text/uri-list,text/html (no File from the engine)");
  EXPECT_EQ(dropped.caption, "drop text/uri-list,text/html (no File from the engine)")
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
