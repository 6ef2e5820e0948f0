// orvex-bridge-testhost: the host's framework (application, windows, bridge
// server and web extension) with a few test operations added to SYS, so pages
// can make the host run a synchronous callback during a call and post
// callbacks from a worker thread, run scripts in another window's page, and
// check the order of numbered calls. Pages report with SYS("TestReport",
// text), which prints "report TEXT" on standard output.
// ORVEX_TEST_SERVED_FOLDER confines disk answers to that folder, as the
// host confines them to its own; with ORVEX_TEST_SHOW_ON_READY set the main
// window is shown when its document is ready, not at once.
//   orvex-bridge-testhost MAIN-PAGE-ADDRESS
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/app/bridge_wiring.h"
#include "host/core/bridge/members.h"
#include "host/core/browser/served_folders.h"
#include "host/core/system/worker_pool.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/browser/web_context.h"
#include "host/framework/forms/post_script_callback.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/ops/register_bridge_functions.h"

namespace orvex {
namespace {

using bridge::CallContext;
using bridge::Value;

void AddTestOperations(bridge::Dispatcher& sys) {
  sys.Add("TestReport", [](CallContext& ctx) {
    std::printf("report %s\n", ctx.ParamString(1).c_str());
    std::fflush(stdout);
    return Value::Null();
  });
  // Runs name("message") in the calling page before answering.
  sys.Add("TestExecCallback", [](CallContext& ctx) {
    bridge::ExecCallback(ctx, ctx.ParamString(1), ctx.ParamString(2));
    return Value::String("returned");
  });
  // Posts name("data") for a window from a worker thread.
  sys.Add("TestPost", [](CallContext& ctx) {
    const auto window = static_cast<unsigned long>(ctx.ParamNumber(1));
    std::thread worker(
        [window](std::string name, std::string data) {
          PostScriptCallback(window, 1, std::move(name), std::move(data));
        },
        ctx.ParamString(2), ctx.ParamString(3));
    worker.join();
    return Value::Null();
  });
  // Answers how each argument after the name arrived: "kind:value".
  sys.Add("TestEcho", [](CallContext& ctx) {
    static const char* const kKinds[] = {"undefined", "null",   "number", "string",
                                         "boolean",   "object", "array"};
    std::vector<Value> seen;
    for (int i = 1; i < ctx.ParamCount(); ++i) {
      const bridge::ValueView& v = ctx.Param(i);
      std::string text = kKinds[static_cast<int>(v.kind)];
      text += ':';
      if (v.kind == bridge::ValueKind::Number) bridge::AppendJsonNumber(text, v.number);
      if (v.kind == bridge::ValueKind::Boolean) text += v.boolean ? "true" : "false";
      text += v.text;
      seen.push_back(Value::String(std::move(text)));
    }
    return Value::ArrayOf(seen);
  });
  // Answers a value of the named kind built from the text, including text
  // no page could send: a NUL inside, bytes that are not UTF-8.
  sys.Add("TestAnswer", [](CallContext& ctx) {
    const std::string kind = ctx.ParamString(1), text = ctx.ParamString(2);
    if (kind == "string") return Value::String(text);
    if (kind == "object") return Value::Object(text);
    if (kind == "array") return Value::Array(text);
    if (kind == "nul") return Value::String(std::string("a\0b", 3));
    if (kind == "not-utf8")
      return Value::String(
          "a\xff\xe4\xb8"
          "b");
    return Value::Undefined();
  });
  // Runs name(number) in the page of another window, as a notice would;
  // answers whether that page was reached.
  sys.Add("TestNotify", [](CallContext& ctx) {
    TwkeForm* form =
        TwkeApplication::Instance().FindWnd(static_cast<unsigned long>(ctx.ParamNumber(1)));
    const std::string script = ctx.ParamString(2) + "(" + std::to_string(ctx.ParamInt(3)) + ")";
    return Value::Bool(form != nullptr &&
                       BridgeServer::Instance().RunScript(form->PageId(), script));
  });
  // Calls numbered 1, 2, 3... per run (a page load names its run): each
  // must arrive exactly once and in order. Answers "RUN:SEQ".
  sys.Add("TestSequence", [](CallContext& ctx) {
    static std::unordered_map<std::string, int> last;
    const std::string run = ctx.ParamString(1);
    const int seq = ctx.ParamInt(2);
    int& previous = last[run];
    if (seq != previous + 1) {
      std::printf("report out of order %s: %d after %d\n", run.c_str(), seq, previous);
      std::fflush(stdout);
    }
    previous = seq;
    return Value::String(run + ":" + std::to_string(seq));
  });
  sys.Add("TestPending", [](CallContext&) { return Value::Int(PendingScriptCallbacks()); });
  // The media endpoint, which no page of the product may learn: tests use it
  // to knock on the endpoint as a stranger would.
  sys.Add("TestMediaEndpoint", [](CallContext&) { return Value::String(MediaEndpoint()); });
  // Opens a shown secondary window on an address; answers its handle.
  sys.Add("TestOpen", [](CallContext& ctx) {
    TwkeForm::CreateParams params;
    params.content = ctx.ParamString(1);
    params.left = 500;
    params.width = 300;
    params.height = 200;
    TwkeForm* form = TwkeForm::Create(params);
    return Value::Number(static_cast<double>(form->Handle()));
  });
}

}  // namespace
}  // namespace orvex

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  if (argc < 2 || !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "usage: orvex-bridge-testhost ADDRESS (needs an X display)\n");
    return 2;
  }
  orvex::system::RaiseDescriptorLimit();
  orvex::TwkeApplication::Instance();
  std::string error;
  if (!orvex::ConnectBridge(&error)) {
    std::fprintf(stderr, "bridge: %s\n", error.c_str());
    return 1;
  }
  orvex::RegisterBridgeFunctions({.systemOperations = orvex::AddTestOperations});
  if (const char* served = g_getenv("ORVEX_TEST_SERVED_FOLDER"))
    orvex::SetServedDiskFolders(orvex::ServedFolders(served, {}));
  orvex::TwkeForm::CreateParams params;
  params.content = argv[1];
  params.width = 400;
  params.height = 300;
  // As the product's main window usually is: shown once its document is ready.
  if (g_getenv("ORVEX_TEST_SHOW_ON_READY")) params.showMode = orvex::wkeswShowOnDocumentReady;
  orvex::TwkeForm::Create(params);
  orvex::TwkeApplication::Instance().Run();
  orvex::StopMediaEndpoint();
  return 0;
}
