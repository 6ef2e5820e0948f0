// CallLocalScript from a page, through the real extension, socket, bridge
// server, operations and the local-script helper the host keeps ready. The
// page times runs of calls of "var Result = 6*7", then a call right after a
// script the time limit stopped. Prints RESULT lines for bench/scripts/run.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bridge/bench_page.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/framework/glib_holders.h"
#include "host/framework/ops/register_bridge_functions.h"
#include "host/framework/process/local_script_runner.h"

namespace {

WebKitWebView* benchView = nullptr;
constexpr int kCallsPerRun = 50;
constexpr int kRuns = 7;
constexpr int kTimeOuts = 3;

std::vector<double> RunPage(WebKitWebContext* context) {
  const std::string html = R"PAGE(<!doctype html><title>bench</title><script>
const call = () => CallLocalScript('var Result = 6*7');
function timeRun() {
  const t0 = performance.now();
  for (let i = 0; i < )PAGE" +
                           std::to_string(kCallsPerRun) +
                           R"PAGE(; i++) if (call() !== 42) throw 'answer';
  return (performance.now() - t0) * 1000 / )PAGE" +
                           std::to_string(kCallsPerRun) + R"PAGE(;
}
async function benchmark() {
  for (let i = 0; i < 10; i++) call();
  const runs = [];
  for (let r = 0; r < )PAGE" +
                           std::to_string(kRuns) +
                           R"PAGE(; r++) runs.push(timeRun());
  for (let r = 0; r < )PAGE" +
                           std::to_string(kTimeOuts) +
                           R"PAGE(; r++) {
    if (CallLocalScript('while (true) {}') !== null) throw 'time-out';
    const t0 = performance.now();
    if (call() !== 42) throw 'after the time-out';
    runs.push((performance.now() - t0) * 1000);
  }
  await window.webkit.messageHandlers.report.postMessage(runs.join(' '));
}
window.addEventListener('load', () => setTimeout(benchmark, 200));
</script>)PAGE";
  const auto runs = orvex::bench::RunBenchPage(
      context, html, [](WebKitWebView* view) { benchView = view; }, 600);
  benchView = nullptr;
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  // The stopped script's limit: short, so the benchmark does not wait long.
  setenv("ORVEX_SCRIPT_TIME_LIMIT_MS", "300", 1);
  auto& server = orvex::BridgeServer::Instance();
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "bridge: %s\n", error.c_str());
    return 1;
  }
  orvex::RegisterBridgeFunctions();
  server.SetPageLookup([](uint64_t page, orvex::BridgeServer::CallerPage& out) {
    if (benchView == nullptr || webkit_web_view_get_page_id(benchView) != page) return false;
    const char* uri = webkit_web_view_get_uri(benchView);
    out.window = 0;
    out.mainFrameUri = uri ? uri : "";
    return true;
  });
  orvex::GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
  server.ConfigureWebContext(context.get());
  // As the host does once its main loop runs.
  orvex::process::PrepareLocalScriptHelper();
  const auto runs = RunPage(context.get());
  server.Stop();
  if (runs.size() != kRuns + kTimeOuts) {
    std::fprintf(stderr, "the page did not report\n");
    return 1;
  }
  for (int r = 0; r < kRuns; ++r) std::printf("RESULT page-call-us %.1f\n", runs[r]);
  for (int r = kRuns; r < kRuns + kTimeOuts; ++r)
    std::printf("RESULT after-time-out-ms %.2f\n", runs[r] / 1000);
  return 0;
}
