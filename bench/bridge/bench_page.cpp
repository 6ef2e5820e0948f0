/*
 * Shows a page in a small window, spins a nested GLib main loop and returns the numbers the page
 * posts. TimingScript writes the page's half, which joins its runs with spaces. RunBenchPage
 * connects OnReport and OnTimeout to one PageRun, and whichever fires first quits the loop.
 */
#include "bench/bridge/bench_page.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <sstream>

#include "bench/bridge/bench_stats.h"

namespace orvex::bench {
namespace {

// Lives on RunBenchPage's stack; both callbacks reach it through their data pointer while the loop
// runs.
struct PageRun {
  GMainLoop* loop = nullptr;
  std::vector<double> runs;
};

// Parses numbers until the first token that is not one, so "0.51 0.49" gives two runs. The null
// reply settles the promise the page awaits, and TRUE tells WebKit that the message was taken.
gboolean OnReport(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                  gpointer data) {
  auto* run = static_cast<PageRun*>(data);
  char* text = jsc_value_to_string(value);
  std::istringstream in(text ? text : "");
  g_free(text);
  for (double v; in >> v;) run->runs.push_back(v);
  JSCValue* ok = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, ok);
  g_object_unref(ok);
  g_main_loop_quit(run->loop);
  return TRUE;
}

gboolean OnTimeout(gpointer data) {
  g_main_loop_quit(static_cast<PageRun*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

// The page must define oneCall() itself. performance.now() counts milliseconds, hence the factor
// 1000: a run of 30 ms over 20000 calls gives 1.5 us per call.
std::string TimingScript(bool awaited) {
  std::ostringstream js;
  const char* call = awaited ? "await oneCall()" : "oneCall()";
  js << "async function benchmark() {\n"
     << "  for (let i = 0; i < 2000; i++) " << call << ";\n"
     << "  const runs = [];\n"
     << "  for (let r = 0; r < " << kRuns << "; r++) {\n"
     << "    const t0 = performance.now();\n"
     << "    for (let i = 0; i < " << kCallsPerRun << "; i++) " << call << ";\n"
     << "    runs.push((performance.now() - t0) * 1000 / " << kCallsPerRun << ");\n"
     << "  }\n"
     << "  await window.webkit.messageHandlers.report.postMessage(runs.join(' '));\n"
     << "}\n"
     << "window.addEventListener('load', () => setTimeout(benchmark, 200));\n";
  return js.str();
}

std::vector<double> RunBenchPage(WebKitWebContext* context, const std::string& html,
                                 const std::function<void(WebKitWebView*)>& prepare,
                                 int timeoutSeconds) {
  PageRun run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "report",
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::report", G_CALLBACK(OnReport),
                   &run);
  // Both properties can only be set at construction, hence g_object_new.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            context ? context : webkit_web_context_get_default(),
                                            "user-content-manager", manager, nullptr));
  // The view holds its own reference to the manager from here on.
  g_object_unref(manager);
  // Has to come before the load, so that handlers added here exist when the page's script runs.
  if (prepare) prepare(WEBKIT_WEB_VIEW(view));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "file:///orvex-bench/");
  const guint timeout = g_timeout_add_seconds(static_cast<guint>(timeoutSeconds), OnTimeout, &run);
  g_main_loop_run(run.loop);
  // After a time-out the source removed itself.
  if (!run.runs.empty()) g_source_remove(timeout);
  gtk_widget_destroy(window);
  g_main_loop_unref(run.loop);
  return run.runs;
}

}  // namespace orvex::bench
