// Drags from another program (a small GTK drag source standing in for the
// file manager or a browser) dropped on an Orvex window with the real mouse
// of the test's X server: the page's dragover and drop handlers run, and a
// page without handlers is not replaced by what was dropped.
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

std::string Center(unsigned long window, int dx = 0, int dy = 0) {
  const auto g = WindowGeometry(window);
  if (!g) return "0 0";
  return std::to_string(g->left + g->width / 2 + dx) + " " +
         std::to_string(g->top + g->height / 2 + dy);
}

void MouseTo(const std::string& where) {
  const auto space = where.find(' ');
  RunProgram({"xdotool", "mousemove", where.substr(0, space), where.substr(space + 1)});
}

struct Dropped {
  std::string caption;
  std::string stderrText;
};

// Presses on the source, moves until GTK starts the drag, crosses to the
// window and waits there until the page has seen the drag (`overCaption`;
// at once when empty). The button stays down.
bool Gesture(Child& source, unsigned long from, unsigned long to, const std::string& overCaption,
             std::string& log) {
  MouseTo(Center(from));
  RunProgram({"xdotool", "mousedown", "1"});
  // Further, a few pixels at a time, until GTK has started the drag.
  bool begun = false;
  for (int step = 1; step <= 60 && !begun; ++step) {
    MouseTo(Center(from, step * 2, step * 2));
    begun = source.ReadLine(std::chrono::milliseconds(100)) == "drag-begin";
  }
  log += begun ? "[begun]" : "[no drag-begin]";
  if (!begun) return false;
  // Across to the window in steps, so the drag sees the pointer enter it.
  for (int step = 1; step <= 6; ++step) {
    const auto a = WindowGeometry(from);
    const auto b = WindowGeometry(to);
    if (!a || !b) break;
    const int x0 = a->left + a->width / 2, y0 = a->top + a->height / 2;
    const int x1 = b->left + b->width / 2, y1 = b->top + b->height / 2;
    RunProgram({"xdotool", "mousemove", std::to_string(x0 + (x1 - x0) * step / 6),
                std::to_string(y0 + (y1 - y0) * step / 6)});
  }
  if (!overCaption.empty()) {
    // Small moves over the page until it has seen the drag.
    int wiggle = 0;
    return WaitUntil(
        [&] {
          MouseTo(Center(to, (wiggle++ % 2) * 4, 0));
          return WindowName(to).rfind(overCaption, 0) == 0;
        },
        std::chrono::seconds(8));
  }
  // Small moves over the window until the source hears that the window would
  // take the drag: a release before that answer drops on nothing.
  int wiggle = 0;
  return WaitUntil(
      [&] {
        MouseTo(Center(to, (wiggle++ % 2) * 4, 0));
        return source.ReadLine(std::chrono::milliseconds(100)) == "accepted";
      },
      std::chrono::seconds(8));
}

// Drags `file` from the drag source to the middle of Orvex's window and
// drops it once `overCaption` shows the page saw the drag (or, when empty,
// once the window answers that it would take it), then waits for the drag
// to end and for `doneCaption`.
Dropped DragOnto(const std::string& page, const std::string& file, const std::string& overCaption,
                 const std::string& doneCaption, const std::string& doneStderr = {}) {
  Sandbox box("file-drop");
  box.InstallHost();
  box.WriteFile("resource/preload.json",
                R"({"MainWindow": {"url": "./index.html", "Left": 300, "Top": 150, "Width": 320,)"
                R"( "Height": 240}})");
  box.WriteFile("resource/index.html", page);
  Child orvex({box.Program().string()}, {{"isDebug", "1"}});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  if (!window) return {"no window", orvex.Stderr()};
  WaitUntil([&] { return WindowName(*window) == "ready"; });
  Child source({ORVEX_DRAG_SOURCE_EXE, file});
  if (source.ReadLine() != "ready") return {"no drag source", orvex.Stderr()};
  const auto sources = WindowsNamed("orvex-drag-source", NameMatch::Exact, true);
  if (sources.empty()) return {"no drag source window", orvex.Stderr()};
  // The source well away from the window, so the pointer over the window's
  // middle is over the window and nothing else.
  RunProgram({"xdotool", "windowmove", std::to_string(sources.front()), "20", "20"});
  WaitUntil([&] {
    const auto g = WindowGeometry(sources.front());
    return g && g->left < 200 && g->top < 200;
  });
  WaitForStillPixels(sources.front());

  // A synthetic drag now and then never enters the target (the source's
  // pointer grab and the first moves race); such a gesture is released and
  // made again, up to three times.
  std::string attempts;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Gesture(source, sources.front(), *window, overCaption, attempts)) break;
    RunProgram({"xdotool", "mouseup", "1"});
    source.WaitForLineStartingWith("drag-end");
  }
  RunProgram({"xdotool", "mouseup", "1"});
  source.WaitForLineStartingWith("drag-end");
  Dropped result;
  WaitUntil([&] {
    result.caption = WindowName(*window);
    return result.caption == doneCaption &&
           (doneStderr.empty() || orvex.StderrContains(doneStderr));
  });
  // Whatever came after the drop has arrived by now: the caption once more.
  if (!doneStderr.empty()) result.caption = WindowName(*window);
  result.stderrText = attempts + "\n" + orvex.Stderr();
  kill(source.Pid(), SIGTERM);
  source.WaitExit();
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
  return result;
}

// Both cases are disabled: in about one run of three the synthetic drag
// (xdotool under Xvfb and openbox) never reaches the window, three gestures
// included, even on an idle machine; they pass whenever it does. Run them
// by hand with --gtest_also_run_disabled_tests until the gesture is made
// reliable.
TEST_F(FileDropTest, DISABLED_ADroppedFileReachesThePagesDragAndDropHandlers) {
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
               file.string(), "over text/uri-list",
               "drop text/uri-list,text/html (no File from the engine)");
  EXPECT_EQ(dropped.caption, "drop text/uri-list,text/html (no File from the engine)")
      << dropped.stderrText;
}

TEST_F(FileDropTest, DISABLED_ALinkDroppedOnAPageWithoutHandlersDoesNotReplaceIt) {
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
