// The page author's loop: orvex-pack init writes a starter, `Orvex --app
// DIR` (or ORVEX_APP_DIR) runs it from wherever it is, a saved change
// reloads the page, and orvex-pack build packs it for the product.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "harness.h"
#include "tests/host/http/loopback_http_server.h"

namespace orvex::e2e {
namespace {

class DevLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadFileBytes(file);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << file;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::trunc) << text;
}

bool WaitForName(unsigned long window, const std::string& name) {
  return WaitUntil([&] { return WindowName(window) == name; });
}

TEST_F(DevLoopTest, TheStarterRunsFromItsFolderReloadsOnEveryChangeAndPacks) {
  Sandbox box("dev-loop");
  const fs::path site = box.Root() / "work" / "my site";
  const RunResult init = RunProgram({ORVEX_PACK_EXE, "init", site.string()});
  ASSERT_EQ(init.exitCode, 0) << init.out;
  for (const char* name : {"preload.json", "index.html", "app.js", "jsconfig.json", "orvex.d.ts"})
    EXPECT_TRUE(fs::exists(site / name)) << name;
  // A second init never writes over an author's work.
  EXPECT_EQ(RunProgram({ORVEX_PACK_EXE, "init", site.string()}).exitCode, 1);

  // From the command line and from the variable, with the built host, whose
  // own package is elsewhere.
  const std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>> runs =
      {{{ORVEX_HOST_EXE, "--app", site.string()}, {}},
       {{ORVEX_HOST_EXE}, {{"ORVEX_APP_DIR", site.string()}}}};
  int round = 0;
  for (const auto& [argv, env] : runs) {
    SCOPED_TRACE(argv.size() > 1 ? "--app" : "ORVEX_APP_DIR");
    Child orvex(argv, env);
    const auto window = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(window) << orvex.Stderr();
    const std::string first = round == 0 ? "My Orvex app" : "edited 1";
    ASSERT_TRUE(WaitForName(*window, first)) << WindowName(*window) << orvex.Stderr();
    // A saved page reloads; so does a script in a folder made after start.
    const std::string edited = "edited " + std::to_string(++round);
    Replace(site / "index.html", "<title>" + first + "</title>", "<title>" + edited + "</title>");
    EXPECT_TRUE(WaitForName(*window, edited)) << WindowName(*window);
    if (round == 1) {
      fs::create_directories(site / "lib");
      std::ofstream(site / "lib" / "late.js") << "document.title = 'from lib';\n";
      Replace(site / "index.html", "</head>", "<script src=\"lib/late.js\"></script></head>");
      EXPECT_TRUE(WaitForName(*window, "from lib")) << WindowName(*window);
      std::ofstream(site / "lib" / "late.js", std::ios::trunc) << "document.title = 'lib saved';\n";
      EXPECT_TRUE(WaitForName(*window, "lib saved")) << WindowName(*window);
      Replace(site / "index.html", "<script src=\"lib/late.js\"></script></head>", "</head>");
    }
    kill(orvex.Pid(), SIGTERM);
    orvex.WaitExit();
  }

  // Packed, it runs as a product's package.
  const fs::path package = box.Root() / "app.pkg";
  ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "build", site.string(), package.string()}).exitCode, 0);
  box.InstallHost();
  fs::create_directories(box.Resource());
  fs::copy_file(package, box.Resource() / "app.pkg");
  Child product({box.Program().string()});
  const auto window = WaitForVisibleWindow(product.Pid());
  ASSERT_TRUE(window) << product.Stderr();
  EXPECT_TRUE(WaitForName(*window, "edited 2")) << WindowName(*window);
  kill(product.Pid(), SIGTERM);
  product.WaitExit();
}

TEST_F(DevLoopTest, AFolderWithoutADescriptionIsRefusedAndUnknownArgumentsAreIgnored) {
  Sandbox box("dev-loop-refused");
  fs::create_directories(box.Root() / "empty");
  Child empty({ORVEX_HOST_EXE, "--app", (box.Root() / "empty").string()});
  // Start-up failures are shown in a message box; the program ends once it
  // is dismissed.
  EXPECT_TRUE(WaitUntil([&] { return empty.StderrContains("Load preload.json failed!"); }))
      << empty.Stderr();
  kill(empty.Pid(), SIGTERM);
  empty.WaitExit();
  Child missing({ORVEX_HOST_EXE, "--app"});
  EXPECT_EQ(missing.WaitExit(), std::optional<int>(2));
  EXPECT_TRUE(missing.StderrContains("--app needs a folder")) << missing.Stderr();

  // The product starts whatever else its command line holds.
  const fs::path site = box.Root() / "site";
  ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "init", site.string()}).exitCode, 0);
  Child product({ORVEX_HOST_EXE, "--frobnicate", "--app", site.string(), "file.txt"});
  const auto window = WaitForVisibleWindow(product.Pid());
  ASSERT_TRUE(window) << product.Stderr();
  EXPECT_TRUE(product.StderrContains("ignoring the unknown argument --frobnicate"))
      << product.Stderr();
  kill(product.Pid(), SIGTERM);
  product.WaitExit();
}

// A saved change reloads the page where it is: on its history route in root
// mode, on the start page when the route names no file; and a saved
// preload.json resizes the window without a restart.
TEST_F(DevLoopTest, AReloadKeepsThePlaceAndReadsTheDescriptionAgain) {
  for (const bool atRoot : {false, true}) {
    SCOPED_TRACE(atRoot ? "root mode" : "default mode");
    Sandbox box(atRoot ? "dev-loop-place-root" : "dev-loop-place");
    const fs::path site = box.Root() / "site";
    const auto preload = [&](int width) {
      std::ofstream(site / "preload.json", std::ios::trunc)
          << R"({"ServeAtRoot": )" << (atRoot ? "true" : "false")
          << R"(, "MainWindow": {"url": "./index.html", "Width": )" << width
          << R"(, "Height": 200}})";
    };
    fs::create_directories(site);
    preload(300);
    std::ofstream(site / "index.html") << R"(<!doctype html><script>
const loads = Number(sessionStorage.getItem("loads") || "0") + 1;
sessionStorage.setItem("loads", String(loads));
document.title = "load " + loads + " at " + location.pathname.split("/").pop();
history.pushState({}, "", "route-x");
</script>)";
    Child orvex({ORVEX_HOST_EXE, "--app", site.string()},
                {{"XDG_DATA_HOME", (box.Root() / "data").string()}});
    const auto window = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(window) << orvex.Stderr();
    ASSERT_TRUE(WaitForName(*window, "load 1 at index.html")) << WindowName(*window);
    std::ofstream(site / "other.js") << "// saved\n";
    EXPECT_TRUE(WaitForName(*window, atRoot ? "load 2 at route-x" : "load 2 at index.html"))
        << WindowName(*window) << orvex.Stderr();
    preload(360);
    EXPECT_TRUE(WaitUntil([&] {
      const auto g = WindowGeometry(*window);
      return g && g->width == 360;
    })) << orvex.Stderr();
    EXPECT_TRUE(WaitForName(*window, atRoot ? "load 3 at route-x" : "load 3 at index.html"))
        << WindowName(*window);
    kill(orvex.Pid(), SIGTERM);
    orvex.WaitExit();
  }
}

// A development server (here a loopback server standing in for Vite) as the
// start page: from the command line or preload.json, its page gets the
// bridge for that run only; a run without it leaves the same page, framed,
// without the bridge.
TEST_F(DevLoopTest, ADevServerIsTheStartPageAndTrustedForThatRunOnly) {
  Sandbox box("dev-loop-server");
  testing::LoopbackHttpServer server(box.Root(), box.Root() / "served");
  box.WriteFile("served/dev.html", R"(<!doctype html><script>
const kind = typeof SYS;
if (window.parent !== window) parent.postMessage("framed " + kind, "*");
else document.title = "dev " + kind + " " + (kind === "function" ? SYS("GetVersion") : "") +
                      "|" + location.pathname;
</script>)");
  const std::string page = server.Url("/files/dev.html");
  const fs::path site = box.Root() / "site";
  box.WriteFile("site/index.html", "<!doctype html><iframe src=\"" + page + R"("></iframe><script>
addEventListener("message", (e) => { document.title = e.data; });
</script>)");
  const auto writePreload = [&](const std::string& devServer) {
    box.WriteFile("site/preload.json",
                  R"({"MainWindow": {"url": "./index.html", "Width": 300, "Height": 200})" +
                      (devServer.empty() ? "" : R"(, "DevServer": ")" + devServer + "\"") + "}");
  };
  const std::string preloadBefore = [&] {
    writePreload("");
    return ReadFileBytes(site / "preload.json");
  }();
  const struct {
    const char* label;
    std::vector<std::string> argv;
    std::string preloadDevServer;
    std::string caption;
  } runs[] = {
      {"--dev-server",
       {ORVEX_HOST_EXE, "--app", site.string(), "--dev-server", page},
       "",
       "dev function |/files/dev.html"},
      {"preload.json",
       {ORVEX_HOST_EXE, "--app", site.string()},
       page,
       "dev function |/files/dev.html"},
      {"neither", {ORVEX_HOST_EXE, "--app", site.string()}, "", "framed undefined"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.label);
    writePreload(run.preloadDevServer);
    Child orvex(run.argv);
    const auto window = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(window) << orvex.Stderr();
    EXPECT_TRUE(WaitForName(*window, run.caption)) << WindowName(*window) << orvex.Stderr();
    if (run.caption.rfind("dev ", 0) == 0) {
      EXPECT_TRUE(orvex.StderrContains("gets the page bridge for this run only")) << orvex.Stderr();
    }
    kill(orvex.Pid(), SIGTERM);
    orvex.WaitExit();
  }
  writePreload("");
  EXPECT_EQ(ReadFileBytes(site / "preload.json"), preloadBefore);
  // Only a web address can be a development server; start-up says so in its
  // message box (and on standard error).
  Child notWeb({ORVEX_HOST_EXE, "--app", site.string(), "--dev-server", "file:///etc/passwd"});
  EXPECT_TRUE(WaitUntil([&] {
    return notWeb.StderrContains("must be an http: or https: address");
  })) << notWeb.Stderr();
  kill(notWeb.Pid(), SIGTERM);
  notWeb.WaitExit();
}

// What a newcomer types first: the usage, the version, a package run
// directly, and a description with a trailing comma.
TEST_F(DevLoopTest, HelpVersionAPackageFileAndABrokenDescriptionAnswerSomethingToActOn) {
  const RunResult help = RunProgram({ORVEX_HOST_EXE, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: Orvex", 0), 0u) << help.out;
  const RunResult version = RunProgram({ORVEX_HOST_EXE, "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("Orvex [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;

  Sandbox box("dev-loop-newcomer");
  const fs::path site = box.Root() / "site";
  ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "init", site.string()}).exitCode, 0);
  const fs::path package = box.Root() / "dist" / "my app.pkg";
  fs::create_directories(package.parent_path());
  ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "build", site.string(), package.string()}).exitCode, 0);
  {
    Child packaged({ORVEX_HOST_EXE, "--app", package.string()});
    const auto window = WaitForVisibleWindow(packaged.Pid());
    ASSERT_TRUE(window) << packaged.Stderr();
    EXPECT_TRUE(WaitForName(*window, "My Orvex app")) << WindowName(*window) << packaged.Stderr();
    kill(packaged.Pid(), SIGTERM);
    packaged.WaitExit();
  }

  Replace(site / "preload.json", "\"Transparent\": false", "\"Transparent\": false,");
  // The parser stops at the "}" on the line after the comma, in column 3.
  const std::string text = ReadFileBytes(site / "preload.json");
  const auto comma = text.find("false,");
  const auto line = std::count(text.begin(), text.begin() + static_cast<long>(comma), '\n') + 2;
  Child broken({ORVEX_HOST_EXE, "--app", site.string()});
  const std::string expected = (site / "preload.json").string() + ": line " + std::to_string(line) +
                               ", column 3: syntax error while parsing object key";
  EXPECT_TRUE(WaitUntil([&] { return broken.StderrContains(expected); })) << broken.Stderr();
  EXPECT_TRUE(broken.StderrContains("Load preload.json failed!")) << broken.Stderr();
  kill(broken.Pid(), SIGTERM);
  broken.WaitExit();
}

// While debugging, the page's console is on standard error with file and
// line, and F12 / Ctrl+Shift+I open the inspector even for a page whose own
// context menu hides "Inspect Element". A packed product has neither.
TEST_F(DevLoopTest, DebuggingShowsConsoleLinesOnStandardErrorAndTheInspectorOnItsKeys) {
  Sandbox box("dev-loop-console");
  const fs::path site = box.Root() / "site";
  ASSERT_EQ(RunProgram({ORVEX_PACK_EXE, "init", site.string()}).exitCode, 0);
  std::ofstream(site / "app.js", std::ios::trunc) << R"(console.log("hello from", "the page");
document.addEventListener("contextmenu", (e) => e.preventDefault());
document.addEventListener("keydown", (e) => { document.title = "page saw " + e.key; });
)";
  const auto inspectors = [] {
    return WindowsNamed("Web Inspector", NameMatch::Contains, true).size();
  };
  for (const char* keys : {"F12", "ctrl+shift+i"}) {
    SCOPED_TRACE(keys);
    Child orvex({ORVEX_HOST_EXE, "--app", site.string()});
    const auto window = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(window) << orvex.Stderr();
    EXPECT_TRUE(WaitUntil([&] {
      // The starter serves its folder at the origin's root.
      return orvex.StderrContains("orvex://app/app.js:1:12: CONSOLE LOG hello from the page");
    })) << orvex.Stderr();
    EXPECT_EQ(inspectors(), 0u);
    Activate(*window);
    RunProgram({"xdotool", "key", keys});
    EXPECT_TRUE(WaitUntil([&] { return inspectors() == 1; })) << orvex.Stderr() << [&] {
      std::string names;
      for (unsigned long w : WindowsOfPid(orvex.Pid(), true)) names += "[" + WindowName(w) + "]";
      return names;
    }();
    kill(orvex.Pid(), SIGTERM);
    orvex.WaitExit();
  }

  // Packed, debugging is off: the key reaches the page and nothing else.
  box.InstallHost();
  ASSERT_EQ(
      RunProgram({ORVEX_PACK_EXE, "build", site.string(), (box.Resource() / "app.pkg").string()})
          .exitCode,
      0);
  Child product({box.Program().string()});
  const auto window = WaitForVisibleWindow(product.Pid());
  ASSERT_TRUE(window) << product.Stderr();
  Activate(*window);
  RunProgram({"xdotool", "key", "F12"});
  EXPECT_TRUE(WaitForName(*window, "page saw F12")) << WindowName(*window);
  EXPECT_EQ(inspectors(), 0u);
  EXPECT_FALSE(product.StderrContains("CONSOLE LOG")) << product.Stderr();
  kill(product.Pid(), SIGTERM);
  product.WaitExit();
}

}  // namespace
}  // namespace orvex::e2e
