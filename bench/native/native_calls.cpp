// CallWinApi of the C library's abs against SYS("GetVersion"), both through
// the real web extension, socket, bridge server and operations. The two
// pages alternate for a few rounds so that load on the machine hits both
// alike.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bridge/bench_page.h"
#include "bench/bridge/bench_stats.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/framework/glib_holders.h"
#include "host/framework/ops/register_bridge_functions.h"

namespace {

WebKitWebView* benchView = nullptr;

std::vector<double> RunPage(WebKitWebContext* context, const std::string& setup,
                            const std::string& call) {
  const std::string html = "<!doctype html><title>bench</title><script>\n" + setup +
                           "\nfunction oneCall() { return " + call + "; }\n" +
                           orvex::bench::TimingScript(false) + "</script>";
  auto runs = orvex::bench::RunBenchPage(
      context, html, [](WebKitWebView* view) { benchView = view; }, 300);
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

  std::vector<double> roundTrip, native;
  for (int r = 0; r < rounds; ++r) {
    const auto sys = RunPage(context.get(), "", "SYS('GetVersion')");
    const auto abs = RunPage(context.get(),
                             "RegisterWinApi('libc.so.6', 'abs', ['INT'], 'INT');\n"
                             "if (CallWinApi('libc.so.6', 'abs', ['-5']) !== 5) throw 'abs';",
                             "CallWinApi('libc.so.6', 'abs', ['-5'])");
    if (sys.empty() || abs.empty()) {
      std::fprintf(stderr, "a page did not report\n");
      return 1;
    }
    roundTrip.insert(roundTrip.end(), sys.begin(), sys.end());
    native.insert(native.end(), abs.begin(), abs.end());
  }
  server.Stop();
  orvex::bench::PrintResult("getversion", roundTrip);
  orvex::bench::PrintResult("callwinapi", native);
  const double ratio = orvex::bench::Median(native) / orvex::bench::Median(roundTrip);
  std::printf("CallWinApi(abs) / SYS(GetVersion) = %.3f  (target <= 1.10: %s)\n", ratio,
              ratio <= 1.10 ? "met" : "missed");
  return 0;
}
