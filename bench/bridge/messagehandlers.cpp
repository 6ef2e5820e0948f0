// The messageHandlers reference: the page posts a message and awaits the UI
// process's reply, the way a page without our bridge would reach the host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "bench/bridge/bench_page.h"
#include "bench/bridge/bench_stats.h"

namespace {

// Ignores the message's content and answers null at once, so that the time measured is the round
// trip and not work done here.
gboolean OnCall(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer) {
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  // GDK chooses its backend when the display is opened, so this must precede gtk_init_check.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  // postMessage returns a promise. Passing true makes the loop await it, so one call ends before
  // the next begins; otherwise only the sending would be timed.
  const std::string html =
      "<!doctype html><title>bench</title><script>\n"
      "function oneCall() { return window.webkit.messageHandlers.bench.postMessage('UnknownOp'); "
      "}\n" +
      orvex::bench::TimingScript(true) + "</script>";
  const auto runs = orvex::bench::RunBenchPage(
      nullptr, html,
      [](WebKitWebView* view) {
        // Adds "bench" to the manager that already carries "report". The signal detail after "::"
        // has to match the registered name.
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench",
                                                                               nullptr);
        g_signal_connect(manager, "script-message-with-reply-received::bench", G_CALLBACK(OnCall),
                         nullptr);
      },
      300);
  if (runs.empty()) {
    std::fprintf(stderr, "the page did not report\n");
    return 1;
  }
  orvex::bench::PrintResult("messagehandlers", runs);
  return 0;
}
