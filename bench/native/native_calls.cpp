// CallWinApi of the C library's abs against SYS("GetVersion"), both through
// the real web extension, socket, bridge server and operations. One page
// times the calls in turns, 20,000 of one kind per run, so that load on the
// machine, which comes and goes over seconds, hits each kind alike; the ratio
// is taken run by run.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bridge/bench_page.h"
#include "bench/bridge/bench_stats.h"
#include "host/core/bridge/members.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/framework/glib_holders.h"
#include "host/framework/ops/register_bridge_functions.h"

namespace {

WebKitWebView* benchView = nullptr;

// The calls timed in turns; answers each kind's microseconds per call, run
// by run (empty when the page did not report).
const char* const kCalls[] = {
    "SYS('GetVersion')",
    "CallWinApi('libc.so.6', 'abs', ['-5'])",
    // The round trip carrying CallWinApi's arguments (an array among them),
    // to tell the bridge's share of a difference from the native call's.
    "SYS('GetVersion', 'libc.so.6', 'abs', ['-5'])",
};
constexpr int kKinds = 3;

std::vector<std::vector<double>> RunPage(WebKitWebContext* context) {
  std::string calls;
  for (const char* call : kCalls) calls += std::string("() => ") + call + ",\n";
  const std::string html = R"PAGE(<!doctype html><title>bench</title><script>
RegisterWinApi('libc.so.6', 'abs', ['INT'], 'INT');
const calls = [
)PAGE" + calls + R"PAGE(];
function timeRun(call) {
  const t0 = performance.now();
  for (let i = 0; i < )PAGE" +
                           std::to_string(orvex::bench::kCallsPerRun) +
                           R"PAGE(; i++) call();
  return (performance.now() - t0) * 1000 / )PAGE" +
                           std::to_string(orvex::bench::kCallsPerRun) + R"PAGE(;
}
async function benchmark() {
  if (calls[1]() !== 5) throw "abs";
  for (const call of calls) for (let i = 0; i < 2000; i++) call();
  const runs = [];
  for (let r = 0; r < )PAGE" +
                           std::to_string(orvex::bench::kRuns) +
                           R"PAGE(; r++) for (const call of calls) runs.push(timeRun(call));
  await window.webkit.messageHandlers.report.postMessage(runs.join(' '));
}
window.addEventListener('load', () => setTimeout(benchmark, 200));
</script>)PAGE";
  const auto runs = orvex::bench::RunBenchPage(
      context, html, [](WebKitWebView* view) { benchView = view; }, 600);
  benchView = nullptr;
  std::vector<std::vector<double>> byKind(kKinds);
  for (size_t i = 0; i < runs.size(); ++i) byKind[i % kKinds].push_back(runs[i]);
  return byKind;
}

// The host's own share of one call: the member run directly, without the
// page, the extension and the socket, in microseconds per call.
double HostSideMicros(const std::vector<orvex::bridge::ValueView>& args, const char* member) {
  using Clock = std::chrono::steady_clock;
  auto& members = orvex::bridge::BridgeMembers::Instance();
  orvex::bridge::CallContext ctx(1, 0, orvex::bridge::CallKind::Function, args, nullptr);
  const auto t0 = Clock::now();
  for (int i = 0; i < orvex::bench::kCallsPerRun; ++i) members.Invoke(member, ctx);
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() /
         orvex::bench::kCallsPerRun;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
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

  std::vector<double> roundTrip, native, sameArgs, ratios, ratiosSameArgs;
  for (int r = 0; r < rounds; ++r) {
    const auto byKind = RunPage(context.get());
    if (byKind[0].empty() || byKind[0].size() != byKind[2].size()) {
      std::fprintf(stderr, "the page did not report\n");
      return 1;
    }
    for (size_t i = 0; i < byKind[0].size(); ++i) {
      roundTrip.push_back(byKind[0][i]);
      native.push_back(byKind[1][i]);
      sameArgs.push_back(byKind[2][i]);
      ratios.push_back(byKind[1][i] / byKind[0][i]);
      ratiosSameArgs.push_back(byKind[1][i] / byKind[2][i]);
    }
  }
  server.Stop();

  using orvex::bridge::ValueKind;
  using orvex::bridge::ValueView;
  std::vector<double> hostNative, hostSys;
  for (int r = 0; r < 7; ++r) {
    hostSys.push_back(
        HostSideMicros({ValueView{ValueKind::String, 0, false, "GetVersion"}}, "SYS"));
    hostNative.push_back(HostSideMicros({ValueView{ValueKind::String, 0, false, "libc.so.6"},
                                         ValueView{ValueKind::String, 0, false, "abs"},
                                         ValueView{ValueKind::Array, 0, false, R"(["-5"])"}},
                                        "CallWinApi"));
  }
  std::printf("host side alone: CallWinApi(abs) %.2f us, SYS(GetVersion) %.2f us per call\n",
              orvex::bench::Median(hostNative), orvex::bench::Median(hostSys));
  orvex::bench::PrintResult("getversion", roundTrip);
  orvex::bench::PrintResult("callwinapi", native);
  orvex::bench::PrintResult("getversion+args", sameArgs);
  const double ratio = orvex::bench::Median(ratios);
  std::printf(
      "CallWinApi(abs) / SYS(GetVersion), median of the runs' ratios = %.3f  (target <= 1.10: "
      "%s)\n",
      ratio, ratio <= 1.10 ? "met" : "missed");
  std::printf(
      "CallWinApi(abs) / SYS(GetVersion) with the same arguments = %.3f  (for information)\n",
      orvex::bench::Median(ratiosSameArgs));
  return 0;
}
