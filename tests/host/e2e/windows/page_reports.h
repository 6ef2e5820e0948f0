#pragma once
// Pages that report through the bridge test host: each page gets a small
// prelude with report(value) (SYS("TestReport", ...), JSON for anything but
// text) and decode(data) (the page's URL decoding of callback data), and
// the test reads the host's "report ..." lines in order.
#include <memory>
#include <string>

#include "harness.h"

namespace orvex::e2e {

inline constexpr const char* kReportPrelude = R"(<!doctype html><meta charset="utf-8"><script>
function report(v) { SYS("TestReport", typeof v === "string" ? v : JSON.stringify(v)); }
function decode(d) { return decodeURIComponent(d); }
</script>)";

// The next report, or "<no report>" when none came in time.
inline std::string ReadReport(Child& host, std::chrono::milliseconds patience = kPatience) {
  for (;;) {
    auto line = host.ReadLine(patience);
    if (!line) return "<no report>";
    if (line->rfind("report ", 0) == 0) return line->substr(7);
  }
}

// Writes the page (prelude + script) into the sandbox and starts the test
// host on it.
inline std::unique_ptr<Child> OpenReportingPage(
    Sandbox& box, const std::string& name, const std::string& script,
    const std::map<std::string, std::string>& env = {}) {
  box.WriteFile(name, std::string(kReportPrelude) + "<script>\n" + script + "\n</script>");
  return std::make_unique<Child>(
      std::vector<std::string>{ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (box.Root() / name).string()},
      env);
}

}  // namespace orvex::e2e
