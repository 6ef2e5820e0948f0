// Notice delivery. Four receiver windows register a receiver that counts
// notices; a fifth window's page broadcasts kNotices notices with
// CHANNEL("Broadcast"), each delivered (run in every receiving page) before
// the call returns. The reference, in the same run and the same four views:
// the host evaluates the same receiver call with
// webkit_web_view_evaluate_javascript, one notice at a time, waiting until
// all four views have run it. Both give microseconds per delivered notice.
//   bench_channel_notices [rounds]   prints RESULT lines for bench/channel/run
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bridge/bench_stats.h"
#include "host/app/bridge_wiring.h"
#include "host/core/bridge/members.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/ops/register_bridge_functions.h"

namespace {

using orvex::TwkeForm;
using orvex::bridge::CallContext;
using orvex::bridge::Value;

constexpr int kReceivers = 4;
// One run makes 2000 * 4 = 8000 deliveries, the divisor for both kinds of figure.
constexpr int kNotices = 2000;
// Used both as an object literal and inside a single-quoted script string, so it must hold no
// single quote. The value 1 makes each page's sum equal its number of notices.
constexpr const char* kNotice = R"({"method":"OnBench","data":{"i":1}})";

// State shared by the operations, which run from the main loop, and main, which waits for it to
// change.
int g_ready = 0;
std::vector<double> g_bridgeRuns;
bool g_runDone = false;
long g_counted = 0;

// Both ways of delivery end in onNotice, so count covers them together. The receiver is registered
// while the page is parsed, before load reports it ready.
constexpr const char* kReceiverPage = R"(<!doctype html><script>
let count = 0;
function onNotice(n) { count += n.data.i; }
CHANNEL("RegisterNotifyReceiver", "onNotice");
window.addEventListener("load", () => SYS("BenchReady"));
</script>)";

// Reports the whole loop in microseconds; the host divides it by the deliveries.
constexpr const char* kSenderPage = R"(<!doctype html><script>
function runBench(n, text) {
  const start = performance.now();
  for (let i = 0; i < n; ++i) CHANNEL("Broadcast", text);
  SYS("BenchDone", (performance.now() - start) * 1000);
}
window.addEventListener("load", () => SYS("BenchReady"));
</script>)";

void AddBenchOperations(orvex::bridge::Dispatcher& sys) {
  sys.Add("BenchReady", [](CallContext&) {
    ++g_ready;
    return Value::Null();
  });
  sys.Add("BenchCount", [](CallContext& ctx) {
    // Adds up over the receivers, as each page reports its own total. Parameter 1 is the first
    // argument after the operation's name.
    g_counted += static_cast<long>(ctx.ParamNumber(1));
    return Value::Null();
  });
  sys.Add("BenchDone", [](CallContext& ctx) {
    // A loop of 800 ms arrives as 800000 and gives 800000 / 8000 = 100 us per delivered notice.
    g_bridgeRuns.push_back(ctx.ParamNumber(1) / (kNotices * kReceivers));
    g_runDone = true;
    return Value::Null();
  });
}

// Sleeps in the main loop between checks, so the condition must be one that a main loop event
// makes true.
void Iterate(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Evaluations started but not yet finished. A failed one counts down too, or the wait in
// ReferenceRun would not end; a notice lost that way shows in main's final count.
int g_pending = 0;
void OnEvaluated(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  --g_pending;
}

// Starts one notice in all receivers and waits for the last before the next, to match a broadcast
// that returns after delivery. The clock is in microseconds already, so only the division remains.
double ReferenceRun(const std::vector<TwkeForm*>& receivers) {
  const std::string script = std::string("onNotice(") + kNotice + ")";
  const gint64 start = g_get_monotonic_time();
  for (int i = 0; i < kNotices; ++i) {
    for (TwkeForm* form : receivers) {
      ++g_pending;
      webkit_web_view_evaluate_javascript(form->WebView(), script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, OnEvaluated, nullptr);
    }
    Iterate([] { return g_pending == 0; });
  }
  return static_cast<double>(g_get_monotonic_time() - start) / (kNotices * kReceivers);
}

// The process id in the name keeps runs at the same time apart. The caller removes the file.
std::string PageFile(const std::string& name, const char* html) {
  const std::string path = std::string(g_get_tmp_dir()) + "/orvex-notice-bench-" +
                           std::to_string(getpid()) + "-" + name + ".html";
  g_file_set_contents(path.c_str(), html, -1, nullptr);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  // Text that is not a number reads as 0 and is raised to one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : orvex::bench::kRuns;
  orvex::TwkeApplication::Instance();
  std::string error;
  if (!orvex::ConnectBridge(&error)) {
    std::fprintf(stderr, "bridge: %s\n", error.c_str());
    return 1;
  }
  // Must come before the windows are made, since their pages call BenchReady on load.
  orvex::RegisterBridgeFunctions({.systemOperations = AddBenchOperations});

  const std::string senderPath = PageFile("sender", kSenderPage);
  const std::string receiverPath = PageFile("receiver", kReceiverPage);
  TwkeForm::CreateParams params;
  params.content = senderPath;
  params.width = 300;
  params.height = 200;
  TwkeForm* sender = TwkeForm::Create(params);
  std::vector<TwkeForm*> receivers;
  // The same params are changed for each window, so the height stays 200; the left edges are 320,
  // 480, 640 and 800.
  for (int i = 0; i < kReceivers; ++i) {
    params.content = receiverPath;
    params.left = 320 + i * 160;
    params.width = 150;
    receivers.push_back(TwkeForm::Create(params));
  }
  // Waits for the sender and all four receivers; a broadcast sent earlier could miss a page that
  // has not registered yet.
  Iterate([] { return g_ready == kReceivers + 1; });

  std::vector<double> reference;
  const std::string start =
      "runBench(" + std::to_string(kNotices) + ", '" + std::string(kNotice) + "')";
  for (int round = 0; round < rounds + 1; ++round) {  // the first round warms up
    // Reset before the script starts, or the flag left by the previous round would end the wait at
    // once.
    g_runDone = false;
    sender->RunScript(start);
    Iterate([] { return g_runDone; });
    const double ref = ReferenceRun(receivers);
    if (round == 0) {
      // The bridge figure was already stored by BenchDone and has to be dropped here, while the
      // reference figure is simply not kept.
      g_bridgeRuns.clear();
    } else {
      reference.push_back(ref);
    }
  }
  // Every notice of both kinds reached every receiver.
  for (TwkeForm* form : receivers) form->RunScriptWaited("SYS('BenchCount', count)");
  Iterate([&] { return g_counted != 0; });
  // The pages never reset their count, so the warm-up round is included. With 7 rounds this is 2 *
  // 8 * 2000 * 4 = 128000; the 2 stands for the two ways of delivery.
  const long expected = 2L * (rounds + 1) * kNotices * kReceivers;
  if (g_counted != expected) {
    std::fprintf(stderr, "receivers counted %ld notices, not %ld\n", g_counted, expected);
    return 1;
  }
  orvex::bench::PrintResult("broadcast", g_bridgeRuns);
  orvex::bench::PrintResult("evaluate_javascript", reference);
  std::remove(senderPath.c_str());
  std::remove(receiverPath.c_str());
  return 0;
}
