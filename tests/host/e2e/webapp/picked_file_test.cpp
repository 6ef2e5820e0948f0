// A file the user picks in <input type=file> can be read by the package page
// that asked: the real GTK file chooser, driven by keys as a user would.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "harness.h"

namespace orvex::e2e {
namespace {

class PickedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

TEST_F(PickedFileTest, APickedFileIsReadByThePage) {
  Sandbox box("picked-file");
  box.InstallHost();
  box.WriteFile("resource/preload.json",
                R"({"MainWindow": {"url": "./index.html", "Width": 400, "Height": 300}})");
  // The input covers the whole window, so a click anywhere opens the chooser.
  box.WriteFile("resource/index.html", R"PAGE(<!doctype html><title>ready</title>
<input id="f" type="file" style="position:fixed; left:0; top:0; width:100%; height:100%">
<script>
document.getElementById("f").onchange = async e => {
  const file = e.target.files[0];
  try { document.title = "picked " + file.name + " " + await file.text(); }
  catch (error) { document.title = "unreadable " + error.name; }
};
</script>)PAGE");
  const fs::path picked = box.Root() / "notes.txt";
  box.WriteFile("notes.txt", "hello from the disk");
  Child orvex({box.Program().string()});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value()) << orvex.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return WindowName(*window) == "ready"; }));
  Activate(*window);
  RunProgram(
      {"xdotool", "mousemove", "--window", std::to_string(*window), "200", "150", "click", "1"});
  // The chooser is a second window of the host.
  ASSERT_TRUE(WaitUntil([&] { return WindowsOfPid(orvex.Pid(), true).size() >= 2; }))
      << orvex.Stderr();
  unsigned long chooser = 0;
  for (unsigned long w : WindowsOfPid(orvex.Pid(), true))
    if (w != *window) chooser = w;
  // Keys reach the chooser once it has the input focus, but GTK drops those
  // that come before the widget they are meant for is realised: the chooser
  // must have drawn itself before Ctrl+L, and its location field (which it
  // draws only once realised) before the path is typed.
  Activate(chooser);
  ASSERT_TRUE(WaitUntil([&] { return HasInputFocus(chooser); }));
  ASSERT_TRUE(WaitForStillPixels(chooser));
  const size_t browsing = WindowPixelsDigest(chooser);
  RunProgram({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
  ASSERT_TRUE(WaitUntil([&] { return WindowPixelsDigest(chooser) != browsing; }));
  ASSERT_TRUE(WaitForStillPixels(chooser));
  RunProgram({"xdotool", "type", "--delay", "20", picked.string()});
  // The chooser takes Return only once it has looked the typed path up, which
  // it does in the background: Return is pressed again until it has gone.
  EXPECT_TRUE(WaitUntil([&] {
    if (HasInputFocus(chooser)) RunProgram({"xdotool", "key", "Return"});
    return WaitUntil([&] { return !IsViewable(chooser); }, std::chrono::milliseconds(300));
  }));
  std::string caption;
  WaitUntil([&] {
    caption = WindowName(*window);
    return caption != "ready";
  });
  EXPECT_EQ(caption, "picked notes.txt hello from the disk") << orvex.Stderr();
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
}

}  // namespace
}  // namespace orvex::e2e
