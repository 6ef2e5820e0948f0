#pragma once
// A page in the bridge test host, run from a sandbox (so the program's folder
// and its resource folder are the test's own), reporting with
// SYS("TestReport", ...); and another program's window to act on.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "harness.h"

namespace orvex::e2e {

// Helpers every test page starts with.
inline constexpr const char* kPageHelpers = R"(<!doctype html><meta charset="utf-8"><script>
function report(t) { SYS("TestReport", typeof t === "string" ? t : JSON.stringify(t)); }
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(fn, ms = 15000) {
  const end = Date.now() + ms;
  while (Date.now() < end) { if (fn()) return true; await sleep(50); }
  return false;
}
// Whatever else runs on the machine may set the clock, and every window is
// told: receivers leave that notice out of their reports.
const clockNotice = (n) => n && n.method === "OnSystemTimeChanged";
// Resolves at the next key press: the test's "go on" (PageHost::GoOn).
const nextKey = () => new Promise((r) => document.addEventListener("keydown", r, {once: true}));
</script>
)";

inline std::string NextReport(Child& host) {
  for (;;) {
    auto line = host.ReadLine();
    if (!line) return "<no report>";
    if (line->rfind("report ", 0) == 0) return line->substr(7);
  }
}

// A sandbox holding the test host and the page; the page is its main window.
struct PageHost {
  Sandbox box;
  std::unique_ptr<Child> host;
  // `files`: further files of the sandbox (relative paths), written first;
  // `copies`: files copied into it first (relative path: the file to copy).
  PageHost(const std::string& name, const std::string& script,
           const std::map<std::string, std::string>& files = {},
           const std::map<std::string, std::string>& env = {},
           const std::map<std::string, std::string>& copies = {})
      : box(name) {
    box.InstallHost(ORVEX_BRIDGE_TESTHOST_EXE);
    for (const auto& [path, text] : files) box.WriteFile(path, text);
    for (const auto& [path, from] : copies) std::filesystem::copy_file(from, box.Root() / path);
    box.WriteFile("resource/main.html",
                  std::string(kPageHelpers) + "<script>\n" + script + "\n</script>");
    host = std::make_unique<Child>(
        std::vector<std::string>{box.Program().string(),
                                 "file://" + (box.Resource() / "main.html").string()},
        env);
  }
  std::string Report() { return NextReport(*host); }
  // Tells a page waiting in nextKey() to go on: a key pressed in its window.
  void GoOn(unsigned long window) {
    Activate(window);
    RunProgram({"xdotool", "key", "--clearmodifiers", "n"});
  }
};

// Another program's window, decorated and managed like any.
struct ForeignWindow {
  Child program{{ORVEX_COPYDATA_RECV_EXE}};
  unsigned long xid = 0;
  ForeignWindow() {
    if (auto line = program.ReadLine()) xid = std::stoul(*line);
    WaitUntil([&] { return xid != 0 && IsViewable(xid); });
  }
};

}  // namespace orvex::e2e
