// Root mode, as a production build of a web framework expects it: the page
// loads "/assets/..." scripts, fetches "/data/...", starts a worker from
// `new URL(x, location.origin)`, routes with history.pushState and reloads
// on its route. From loose files and from a package; without the setting
// the same page finds none of it (the addresses stay the local paths).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "harness.h"

namespace orvex::e2e {
namespace {

class RootModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

constexpr char kIndex[] = R"(<!doctype html><html><head><title>loading</title>
<script type="module" crossorigin src="/assets/index-4f2a.js"></script>
</head><body><div id="root"></div></body></html>
)";

// Reports in the caption; the first visit routes and reloads on the route.
constexpr char kScript[] = R"(const seen = [location.pathname];
try {
  const info = await (await fetch("/data/info.json")).json();
  seen.push(info.name);
  const worker = new Worker(new URL("/assets/worker.js", location.origin));
  seen.push(await new Promise((done) => {
    worker.onmessage = (e) => done(e.data);
    worker.postMessage(20);
  }));
} catch (e) {
  seen.push("failed: " + e);
}
seen.push(typeof SYS);
if (!sessionStorage.getItem("first")) {
  history.pushState({}, "", "/settings/profile");
  seen.push(location.pathname);
  sessionStorage.setItem("first", seen.join(" "));
  location.reload();
} else {
  document.title = sessionStorage.getItem("first") + " | " + seen.join(" ");
}
)";

constexpr char kWorker[] = R"(importScripts("/assets/helper.js");
onmessage = (e) => postMessage(addOne(e.data));
)";

void WriteApp(Sandbox& box, const fs::path& relative, bool atRoot) {
  box.WriteFile(relative / "preload.json",
                std::string(R"({"AppId": "com.example.RootMode", "ServeAtRoot": )") +
                    (atRoot ? "true" : "false") +
                    R"(, "MainWindow": {"url": "./index.html", "Width": 320, "Height": 200}})");
  box.WriteFile(relative / "index.html", kIndex);
  box.WriteFile(relative / "assets/index-4f2a.js", kScript);
  box.WriteFile(relative / "assets/worker.js", kWorker);
  box.WriteFile(relative / "assets/helper.js", "function addOne(x) { return x + 1; }\n");
  box.WriteFile(relative / "data/info.json", R"({"name": "rooted"})");
}

std::string CaptionOf(Sandbox& box, const std::string& waitFor) {
  Child orvex({box.Program().string()}, {{"XDG_DATA_HOME", (box.Root() / "data").string()},
                                         {"XDG_CACHE_HOME", (box.Root() / "cache").string()}});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  if (!window) return "no window: " + orvex.Stderr();
  std::string caption;
  WaitUntil([&] {
    caption = WindowName(*window);
    return caption.find(waitFor) != std::string::npos;
  });
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
  return caption;
}

TEST_F(RootModeTest, AFrameworkBuildRunsFromLooseFilesAndFromThePackage) {
  constexpr char kExpected[] =
      "/index.html rooted 21 function /settings/profile | /settings/profile rooted 21 function";
  for (const bool packaged : {false, true}) {
    SCOPED_TRACE(packaged ? "app.pkg" : "loose");
    Sandbox box(packaged ? "root-mode-package" : "root-mode-loose");
    box.InstallHost();
    if (packaged) {
      WriteApp(box, "app", true);
      const RunResult packed = RunProgram({ORVEX_PACK_EXE, "build", (box.Root() / "app").string(),
                                           (box.Resource() / "app.pkg").string()});
      ASSERT_EQ(packed.exitCode, 0) << packed.err;
    } else {
      WriteApp(box, "resource", true);
    }
    EXPECT_EQ(CaptionOf(box, " | "), kExpected);
  }
}

TEST_F(RootModeTest, WithoutTheSettingAddressesStayLocalPaths) {
  Sandbox box("root-mode-off");
  box.InstallHost();
  WriteApp(box, "resource", false);
  // The root-relative script is looked for at the disk's root: nothing runs.
  box.WriteFile("resource/index.html",
                std::string(kIndex) +
                    "<script>addEventListener('load', () => { document.title = "
                    "'off ' + location.pathname.endsWith('/resource/index.html') "
                    "+ ' ' + document.title; });</script>");
  EXPECT_EQ(CaptionOf(box, "off "), "off true loading");
}

}  // namespace
}  // namespace orvex::e2e
