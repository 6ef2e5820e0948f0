// The host's side of the file benchmarks: the real framework (application,
// main window, bridge server, web extension, IO and NET) on a page that
//   download URL TARGET: calls NET("Download") once and times it, with the
//                        host's peak RSS over its idle RSS;
//   readfile PATH ROUNDS: alternates IO("ReadFile") of PATH with fetching the
//                        same file through the package scheme (the page's own
//                        relative address), timing each until the text is in
//                        the page, and reports the medians.
// Prints "RESULT name value" lines for bench/files/run.
#include <gtk/gtk.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/report_operations.h"
#include "host/app/bridge_wiring.h"
#include "host/core/browser/served_folders.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/ops/register_bridge_functions.h"

namespace {

std::string DownloadPage(const std::string& url, const std::string& target) {
  return R"PAGE(<!doctype html><script>
window.addEventListener("load", () => setTimeout(() => {
  SYS("BenchIdle");
  const t0 = performance.now();
  const ok = NET("Download", ")PAGE" +
         url + R"PAGE(", ")PAGE" + target + R"PAGE(");
  const ms = performance.now() - t0;
  SYS("BenchReport", "orvex-download-ms", ms, "orvex-download-ok", ok ? 1 : 0);
}, 500));
</script>)PAGE";
}

std::string ReadFilePage(const std::string& path, const std::string& rounds) {
  return R"PAGE(<!doctype html><script>
const path = ")PAGE" +
         path + R"PAGE(", rounds = )PAGE" + rounds + R"PAGE(;
const name = path.substring(path.lastIndexOf("/") + 1);
function median(a) { a.sort((x, y) => x - y); return a[a.length >> 1]; }
async function measure() {
  const io = [], scheme = [];
  let length = -1, bad = 0;
  for (let r = 0; r <= rounds; r++) {
    let t0 = performance.now();
    const a = IO("ReadFile", path);
    const tIo = performance.now() - t0;
    t0 = performance.now();
    const b = await (await fetch(name)).text();
    const tScheme = performance.now() - t0;
    if (a.length !== b.length || a.length === 0) bad++;
    length = a.length;
    if (r > 0) { io.push(tIo); scheme.push(tScheme); }  // round 0 warms up
  }
  SYS("BenchReport", "io-readfile-ms", median(io), "scheme-fetch-ms", median(scheme),
      "text-length", length, "mismatches", bad);
}
window.addEventListener("load", () => setTimeout(measure, 500));
</script>)PAGE";
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  if (!gtk_init_check(&argc, &argv) || argc != 4) {
    std::fprintf(stderr, "usage: bench_files_host download URL TARGET | readfile PATH ROUNDS\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::string page, folder;
  if (mode == "download") {
    page = DownloadPage(argv[2], argv[3]);
    folder = g_get_tmp_dir();
  } else if (mode == "readfile") {
    page = ReadFilePage(argv[2], argv[3]);
    folder = std::filesystem::path(argv[2]).parent_path().string();
  } else {
    return 2;
  }
  // The page sits beside the file it fetches, in a folder the scheme serves.
  const std::string file = folder + "/orvex-bench-files-" + std::to_string(getpid()) + ".html";
  std::ofstream(file) << page;

  orvex::TwkeApplication::Instance();
  std::string error;
  if (!orvex::ConnectBridge(&error)) {
    std::fprintf(stderr, "bridge: %s\n", error.c_str());
    return 1;
  }
  orvex::RegisterBridgeFunctions({.systemOperations = orvex::bench::AddReportOperations});
  orvex::SetServedDiskFolders(orvex::ServedFolders(folder, {}));
  orvex::TwkeForm::CreateParams params;
  params.content = "file://" + file;
  params.width = 320;
  params.height = 240;
  orvex::TwkeForm::Create(params);
  orvex::TwkeApplication::Instance().Run();
  std::remove(file.c_str());
  return 0;
}
