// What the package scheme serves from the disk, and to whom: the real Orvex
// with loose pages, asking for files inside and outside the folders it may
// serve, and a remote page (a real HTTP server on the loopback address)
// reaching for orvex: addresses.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "harness.h"

namespace orvex::e2e {
namespace {

class ServedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

void CloseGracefully(unsigned long xid) { RunProgram({"wmctrl", "-i", "-c", std::to_string(xid)}); }

// Replaces every "@KEY@" in `text`.
std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    const std::string marker = "@" + key + "@";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
      text.replace(at, marker.size(), value);
  }
  return text;
}

// The caption once the page has put its findings in its title.
std::string CaptionStartingWith(unsigned long window, const std::string& prefix) {
  std::string caption;
  WaitUntil([&] {
    caption = WindowName(window);
    return caption.rfind(prefix, 0) == 0;
  });
  return caption;
}

TEST_F(ServedFilesTest, DiskFilesOnlyFromTheResourceFolderAndTheNamedOnes) {
  Sandbox box("served-folders");
  box.InstallHost();
  const std::string root = fs::canonical(box.Root()).string();
  box.WriteFile("resource/preload.json", R"({"MainWindow": {"url": "./web/index.html",
      "Width": 400, "Height": 300}, "Disk": {"Folders": ["../media"]}})");
  box.WriteFile("resource/web/inside.txt", "inside");
  box.WriteFile("media/m.txt", "named");
  box.WriteFile("outside/secret.txt", "secret");
  box.WriteFile("unnamed/u.txt", "unnamed");
  fs::create_symlink(box.Root() / "outside/secret.txt", box.Resource() / "web/link.txt");
  fs::create_symlink(box.Root() / "outside", box.Resource() / "web/escape");
  // Each address is fetched from the package page; the statuses come back
  // through the title.
  box.WriteFile("resource/web/index.html", Fill(R"(<!doctype html><meta charset="utf-8"><script>
const asked = ["inside.txt", "INSIDE.TXT", "@ROOT@/media/m.txt", "/etc/passwd",
               "@ROOT@/outside/secret.txt", "link.txt", "escape/secret.txt",
               "@ROOT@/unnamed/u.txt", "/proc/self/cmdline"];
Promise.all(asked.map(a => fetch(a).then(r => r.status, () => "error")))
    .then(s => { document.title = "probed " + s.join(" "); });
</script>)",
                                                {{"ROOT", root}}));
  Child orvex({box.Program().string()});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value()) << orvex.Stderr();
  EXPECT_EQ(CaptionStartingWith(*window, "probed"), "probed 200 200 200 404 404 404 404 404 404");
  CloseGracefully(*window);
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
}

TEST_F(ServedFilesTest, RemotePagesCannotFetchOrFrameOrvexAddresses) {
  Sandbox box("remote-origin");
  box.InstallHost();
  box.WriteFile("remote/.keep", "");
  Child server({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                "--directory", (box.Root() / "remote").string()});
  std::string port;  // the server says which one it took
  while (port.empty()) {
    const auto line = server.ReadLine();
    if (!line) break;
    std::smatch m;
    if (std::regex_search(*line, m, std::regex(R"(port (\d+))"))) port = m[1];
  }
  ASSERT_FALSE(port.empty()) << server.Stderr();
  const std::string resource = fs::canonical(box.Resource()).string();
  const std::map<std::string, std::string> values{{"PORT", port}, {"RESOURCE", resource}};
  // The remote origin is listed so the package page may navigate to it in
  // place (an address that is not trusted would go to the user's browser);
  // what it may reach of orvex: is WebKit's rule, not the bridge's.
  box.WriteFile("resource/preload.json",
                Fill(R"({"MainWindow": {"url": "./web/index.html", "Width": 400, "Height": 300},
 "Bridge": {"TrustedOrigins": ["http://127.0.0.1:@PORT@"]}})",
                     values));
  box.WriteFile("resource/web/index.html",
                Fill(R"(<!doctype html><script>location.href = "http://127.0.0.1:@PORT@/probe.html";
</script>)",
                     values));
  box.WriteFile("resource/web/inside.txt", "inside");
  // Loaded into a frame, this page tells its parent (any origin may post).
  box.WriteFile("resource/web/framed.html",
                R"(<!doctype html><script>parent.postMessage("framed", "*");</script>)");
  // The remote page reports each finding to its server, and its summary
  // through the title. A blocked frame fires no load event, so a second
  // frame from the remote server, started after it, says when to look. A
  // frame refused at once has no window; one that holds the orvex: page
  // refuses access.
  box.WriteFile("remote/probe.html", Fill(R"(<!doctype html><body><script>
function report(what) {
  const request = new XMLHttpRequest();
  request.open("GET", "/report?" + what, false);
  request.send();
}
addEventListener("message", e => { report("message-" + e.data); document.title = "framed"; });
fetch("orvex://app@RESOURCE@/web/inside.txt").then(r => r.text())
    .then(t => "read-" + t, () => "fetch-refused").then(fetched => {
  report(fetched);
  const frame = document.createElement("iframe");
  frame.src = "orvex://app@RESOURCE@/web/framed.html";
  document.body.appendChild(frame);
  const later = document.createElement("iframe");
  later.onload = () => {
    let framed;
    if (frame.contentWindow === null) {
      framed = "frame-none";
    } else {
      try { framed = "frame-" + frame.contentWindow.location.href; } catch (e) { framed = "frame-loaded"; }
    }
    report(framed);
    document.title = "remote " + fetched + " " + framed;
  };
  later.src = "/later.html";
  document.body.appendChild(later);
});
</script>)",
                                          values));
  box.WriteFile("remote/later.html", "<!doctype html><p>later</p>");
  Child orvex({box.Program().string()});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value()) << orvex.Stderr();
  const std::string caption = CaptionStartingWith(*window, "remote");
  EXPECT_EQ(caption, "remote fetch-refused frame-none") << server.Stderr();
  EXPECT_TRUE(server.StderrContains("GET /report?fetch-refused")) << server.Stderr();
  EXPECT_FALSE(server.StderrContains("message-framed")) << server.Stderr();
  CloseGracefully(*window);
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
}

}  // namespace
}  // namespace orvex::e2e
