// The host's side of the process benchmark: the real framework (application,
// main window, bridge server, web extension, process runner) on a page that
//   throughput: starts the writer with "AsyncStartRun" and counts the decoded
//               bytes of its output callbacks until all have arrived;
//   latency:    starts /bin/true 200 times, one after the other, and times
//               each call until its start callback runs in the page (on the
//               host's clock, read through the bridge: one call of some tens
//               of microseconds is part of each figure).
// Prints "RESULT name value" lines for bench/process/run.
//   bench_process_host throughput WRITER BYTES | latency
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/common/report_operations.h"
#include "host/app/bridge_wiring.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/ops/register_bridge_functions.h"

namespace {

using orvex::bridge::CallContext;
using orvex::bridge::Value;

void AddBenchOperations(orvex::bridge::Dispatcher& sys) {
  // The host's clock in microseconds: the page's own clock is coarsened to
  // whole milliseconds, too coarse for a start that takes a few.
  sys.Add("BenchNow", [](CallContext&) {
    using namespace std::chrono;
    return Value::Number(static_cast<double>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()));
  });
  orvex::bench::AddReportOperations(sys);
}

std::string ThroughputPage(const std::string& writer, const std::string& bytes) {
  return R"(<!doctype html><script>
const total = )" +
         bytes + R"(;
let received = 0, t0 = 0;
function onOut(d) {
  received += decodeURIComponent(d).length;
  if (received >= total) SYS("BenchReport", "orvex-throughput-ms", performance.now() - t0);
}
window.addEventListener("load", () => setTimeout(() => {
  SYS("BenchIdle");
  t0 = performance.now();
  SYS("AsyncStartRun", ")" +
         writer + " " + bytes + R"(", "", false, "", "onOut");
}, 500));
</script>)";
}

const char* const kLatencyPage = R"(<!doctype html><script>
async function measure() {
  const samples = [];
  for (let i = 0; i < 220; i++) {
    let t1 = 0;
    const t0 = SYS("BenchNow");
    await new Promise((resolve) => {
      window.onStart = () => { t1 = SYS("BenchNow"); resolve(); };
      SYS("AsyncStartRun", "/bin/true", "", false, "onStart", "");
    });
    if (i >= 20) samples.push(t1 - t0);
  }
  samples.sort((a, b) => a - b);
  SYS("BenchReport", "orvex-start-latency-us", samples[samples.length >> 1]);
}
window.addEventListener("load", () => setTimeout(measure, 500));
</script>)";

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  if (!gtk_init_check(&argc, &argv) || argc < 2) {
    std::fprintf(stderr, "usage: bench_process_host throughput WRITER BYTES | latency\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::string page;
  if (mode == "throughput" && argc == 4)
    page = ThroughputPage(argv[2], argv[3]);
  else if (mode == "latency")
    page = kLatencyPage;
  else
    return 2;
  const std::string file =
      std::string(g_get_tmp_dir()) + "/orvex-bench-process-" + std::to_string(getpid()) + ".html";
  std::ofstream(file) << page;

  orvex::TwkeApplication::Instance();
  std::string error;
  if (!orvex::ConnectBridge(&error)) {
    std::fprintf(stderr, "bridge: %s\n", error.c_str());
    return 1;
  }
  orvex::RegisterBridgeFunctions({.systemOperations = AddBenchOperations});
  orvex::TwkeForm::CreateParams params;
  params.content = "file://" + file;
  params.width = 320;
  params.height = 240;
  orvex::TwkeForm::Create(params);
  orvex::TwkeApplication::Instance().Run();
  std::remove(file.c_str());
  return 0;
}
