// What application authors reach for first, checked from a probe page in
// the real Orvex, loaded from loose files and from app.pkg: workers of every
// kind, blob URLs, the page's own images on a canvas, same-origin frames,
// WebAssembly streaming, the type of every common file, ranged answers,
// notifications, and a start address with a query and a fragment.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace orvex::e2e {
namespace {

// Runs the host program on one generated page, once per parameter value, and judges the run by a
// single string. WriteProbe lays out the same files either straight among the resources or in a
// source folder that is then packed into app.pkg. The page runs its checks one after another and
// puts every result in its title, which the test reads back as the window's caption. That caption
// is the only way results leave the page, so key order in the script and the expected text must
// change together.
class WebPlatformTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running.
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// A 1 x 1 red PNG.
const std::string kRedPixel(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
    "\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
    "\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);
// The smallest WebAssembly module: the magic number and version 1.
const std::string kEmptyWasm("\x00\x61\x73\x6d\x01\x00\x00\x00", 8);

// A check that throws or rejects becomes the word "threw", so one failure does not hide the
// others. The title is set once, after the last check, so a caption starting with "probed" means
// that all results are in.
constexpr char kProbe[] = R"PAGE(<!doctype html><meta charset="utf-8"><body><script>
const fromWorker = w => new Promise(done => {
  w.onmessage = e => done(e.data);
  w.onerror = e => done("error");
  setTimeout(() => done("timeout"), 5000);
});
const type = name => fetch(name).then(r => r.headers.get("content-type") || "none", () => "error");
const checks = {
  search: async () => location.search + location.hash,
  classic: () => fromWorker(new Worker("worker.js")),
  module: () => fromWorker(new Worker("module-worker.mjs", {type: "module"})),
  blobworker: () => fromWorker(new Worker(URL.createObjectURL(
      new Blob(["postMessage('ok')"], {type: "text/javascript"})))),
  shared: () => new Promise(done => {
    const w = new SharedWorker("shared.js");
    w.port.onmessage = e => done(e.data);
    w.onerror = () => done("error");
    setTimeout(() => done("timeout"), 5000);
  }),
  blobfetch: () => fetch(URL.createObjectURL(new Blob(["abc"]))).then(r => r.text()),
  canvas: () => new Promise(done => {
    const img = new Image();
    img.onload = () => {
      const c = document.createElement("canvas");
      c.width = c.height = 1;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      try { done(g.getImageData(0, 0, 1, 1).data[0] === 255 ? "ok" : "wrong"); }
      catch (e) { done("tainted"); }
    };
    img.onerror = () => done("error");
    img.src = "red.png";
  }),
  iframe: () => new Promise(done => {
    const f = document.createElement("iframe");
    f.onload = () => { try { done(f.contentDocument.title); } catch (e) { done("denied"); } };
    f.src = "frame.html";
    document.body.appendChild(f);
  }),
  wasm: () => WebAssembly.instantiateStreaming(fetch("empty.wasm")).then(() => "ok", e => "error"),
  types: async () => (await Promise.all(
      ["empty.wasm", "module-worker.mjs", "style.css", "data.json", "red.png", "icon.svg",
       "worker.js", "frame.html"].map(type))).join(","),
  range: () => fetch("data.json", {headers: {Range: "bytes=0-1"}})
      .then(r => r.status + ":" + r.headers.get("content-range") + ":" + r.headers.get("accept-ranges")),
  // Asking needs a user gesture in WebKit; the package origin never has to.
  notify: async () => Notification.permission + "," + typeof new Notification("probe").close,
};
(async () => {
  const found = [];
  for (const [name, check] of Object.entries(checks)) {
    let value;
    try { value = await check(); } catch (e) { value = "threw"; }
    found.push(name + "=" + value);
  }
  document.title = "probed " + found.join(" ");
})();
</script>)PAGE";

// The probe's files, below `web/` of `root`, and preload.json in `root`.
void WriteProbe(Sandbox& box, const std::string& root) {
  // The search check joins location.search "?q=1" and location.hash "#/route" into "?q=1#/route".
  box.WriteFile(root + "/preload.json",
                R"({"MainWindow": {"url": "./web/index.html?q=1#/route", "Width": 400,
                    "Height": 300}})");
  const std::string web = root + "/web/";
  box.WriteFile(web + "index.html", kProbe);
  box.WriteFile(web + "worker.js", "postMessage('ok');");
  // The answer comes from lib.mjs, so "ok" shows that the worker's relative import loaded too.
  box.WriteFile(web + "module-worker.mjs",
                "import {answer} from './lib.mjs'; postMessage(answer);");
  box.WriteFile(web + "lib.mjs", "export const answer = 'ok';");
  // A shared worker has no postMessage of its own; it answers through the port that arrives with
  // the connect event.
  box.WriteFile(web + "shared.js", "onconnect = e => e.ports[0].postMessage('ok');");
  box.WriteFile(web + "frame.html", "<!doctype html><title>framed</title>");
  box.WriteFile(web + "style.css", "body {}");
  // Ten bytes with the newline: asking for bytes 0-1 must give "bytes 0-1/10", so changing this
  // text changes the expected range.
  box.WriteFile(web + "data.json", "[1,2,3,4]\n");
  box.WriteFile(web + "icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)");
  box.WriteFile(web + "red.png", kRedPixel);
  // Streaming instantiation rejects any type other than application/wasm, so the wasm check
  // depends on the served type as well as the bytes.
  box.WriteFile(web + "empty.wasm", kEmptyWasm);
}

TEST_P(WebPlatformTest, PackagePagesHaveWhatAuthorsReachForFirst) {
  const bool packaged = GetParam();
  Sandbox box(packaged ? "web-platform-pkg" : "web-platform-loose");
  box.InstallHost();
  if (packaged) {
    // Written outside the resource folder, so the pages reach it only inside app.pkg.
    WriteProbe(box, "source");
    const auto packed = RunProgram({ORVEX_PACK_EXE, "build", (box.Root() / "source").string(),
                                    (box.Resource() / "app.pkg").string()});
    ASSERT_EQ(packed.exitCode, 0) << packed.out;
  } else {
    WriteProbe(box, "resource");
  }
  Child orvex({box.Program().string()}, {{"XDG_DATA_HOME", (box.Root() / "data").string()},
                                         {"XDG_CACHE_HOME", (box.Root() / "cache").string()}});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value()) << orvex.Stderr();
  std::string caption;
  // The result of the wait is not checked: on a timeout, caption holds the last title seen and the
  // comparison below reports it.
  WaitUntil([&] {
    caption = WindowName(*window);
    return caption.rfind("probed", 0) == 0;
  });
  // Types follow the order of the page's list, so the second, text/javascript, belongs to
  // module-worker.mjs.
  EXPECT_EQ(caption,
            "probed search=?q=1#/route classic=ok module=ok blobworker=ok shared=ok blobfetch=abc "
            "canvas=ok iframe=framed wasm=ok "
            "types=application/wasm,text/javascript,text/css,application/json,image/png,"
            "image/svg+xml,text/javascript,text/html "
            "range=206:bytes 0-1/10:bytes notify=granted,function")
      << orvex.Stderr();
  // This asks the window to close instead of killing the process, so exit code 0 covers an orderly
  // shutdown.
  RunProgram({"wmctrl", "-i", "-c", std::to_string(*window)});
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(LooseAndPackaged, WebPlatformTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Package" : "LooseFiles"; });

}  // namespace
}  // namespace orvex::e2e
