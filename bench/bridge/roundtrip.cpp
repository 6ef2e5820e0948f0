// The bridge round trip: a page calls SYS("UnknownOp") (answered null at once)
// through the real web extension, socket and bridge server.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "bench/bridge/bench_page.h"
#include "bench/bridge/bench_stats.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/framework/glib_holders.h"
#include "host/framework/ops/register_bridge_functions.h"

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  auto& server = orvex::BridgeServer::Instance();
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "bridge: %s\n", error.c_str());
    return 1;
  }
  orvex::RegisterBridgeFunctions();
  // One view and no application windows: calls find their page here.
  static WebKitWebView* benchView = nullptr;
  // Accepts only the id of the bench view's page and refuses all others, also while no view is
  // set. A view without an address yet gives an empty string.
  server.SetPageLookup([](uint64_t page, orvex::BridgeServer::CallerPage& out) {
    if (benchView == nullptr || webkit_web_view_get_page_id(benchView) != page) return false;
    const char* uri = webkit_web_view_get_uri(benchView);
    out.window = 0;
    out.mainFrameUri = uri ? uri : "";
    return true;
  });
  // The view must be made on this same configured context, so it is handed to RunBenchPage below
  // instead of null.
  orvex::GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
  server.ConfigureWebContext(context.get());

  // SYS hands back its answer directly and not as a promise, so the timing loop needs no await.
  const std::string html =
      "<!doctype html><title>bench</title><script>\n"
      "function oneCall() { return SYS('UnknownOp'); }\n" +
      orvex::bench::TimingScript(false) + "</script>";
  // The view is stored before the HTML loads, so the lookup already knows the page at its first
  // call.
  const auto runs = orvex::bench::RunBenchPage(
      context.get(), html, [](WebKitWebView* view) { benchView = view; }, 300);
  // RunBenchPage has destroyed the window and its view by now; clearing the pointer keeps the
  // lookup from touching it.
  benchView = nullptr;
  server.Stop();
  if (runs.empty()) {
    std::fprintf(stderr, "the page did not report\n");
    return 1;
  }
  orvex::bench::PrintResult("bridge", runs);
  return 0;
}
