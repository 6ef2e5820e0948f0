// The references of the process benchmark.
//   throughput WRITER BYTES: the least a WebKitGTK shell does to stream a
//     child's output into its page: it spawns the writer, reads its pipe on the
//     main loop in 4096-byte pieces and hands each piece, encoded as the host
//     encodes callback data, to the page with webkit_web_view_evaluate_javascript.
//     The page counts the decoded bytes and reports when all have arrived.
//   latency: posix_spawn + waitpid of /bin/true from C, median of 200.
// Prints "RESULT name value" lines for bench/process/run.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/bridge/callback_encoding.h"

// Measures two baselines, chosen on the command line. For throughput, one Stream on Throughput's
// stack is handed to the GLib callbacks as their data pointer, so it must outlive the main loop
// run. The page's first message makes OnMessage call Spawn, whose pipe feeds OnOutput. The page's
// second message stops the clock and the loop. The latency path uses neither GTK nor the main
// loop.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Stream {
  WebKitWebView* view = nullptr;
  GMainLoop* loop = nullptr;
  std::string writer, bytes;
  // Stays at the epoch default until Spawn sets it, which is how OnMessage tells the first message
  // from the second.
  Clock::time_point start;
  // Negative means no result yet; Throughput turns that into exit code 1.
  double elapsedMs = -1;
};

gboolean OnOutput(gint fd, GIOCondition, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  // Zero is the end of the writer's output. Removing the source along with the close keeps the
  // loop from polling a closed descriptor.
  if (n <= 0) {
    close(fd);
    return G_SOURCE_REMOVE;
  }
  const std::string script =
      "onOut(\"" +
      orvex::bridge::EncodeCallbackData(std::string_view(buffer, static_cast<size_t>(n))) + "\");";
  // Returns without waiting for the script to run, so the pipe can be drained ahead of the page.
  // That is why the clock stops on the page's report and not at the end of the pipe.
  webkit_web_view_evaluate_javascript(stream->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

void Spawn(Stream* stream) {
  const std::string command = stream->writer;
  gchar* argv[] = {const_cast<gchar*>(command.c_str()), const_cast<gchar*>(stream->bytes.c_str()),
                   nullptr};
  gint out = -1;
  GError* error = nullptr;
  // Taken before the spawn, so creating the process counts towards the result.
  stream->start = Clock::now();
  if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                nullptr, nullptr, &out, nullptr, &error)) {
    std::fprintf(stderr, "spawn: %s\n", error->message);
    g_error_free(error);
    g_main_loop_quit(stream->loop);
    return;
  }
  // G_IO_HUP also wakes OnOutput once the writer has closed its end, so that it reads the final
  // zero.
  g_unix_fd_add(out, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), OnOutput, stream);
}

// Goes by the state of the stream and never reads the message text.
void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  if (stream->elapsedMs < 0 && stream->start != Clock::time_point()) {
    stream->elapsedMs =
        std::chrono::duration<double, std::milli>(Clock::now() - stream->start).count();
    g_main_loop_quit(stream->loop);
  } else {
    Spawn(stream);  // the page is ready
  }
}

int Throughput(const std::string& writer, const std::string& bytes) {
  Stream stream;
  stream.writer = writer;
  stream.bytes = bytes;
  stream.loop = g_main_loop_new(nullptr, FALSE);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "report");
  g_signal_connect(manager, "script-message-received::report", G_CALLBACK(OnMessage), &stream);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  // The view holds its own reference to the manager from here on.
  g_object_unref(manager);
  stream.view = WEBKIT_WEB_VIEW(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  // The page counts UTF-16 units, which equal bytes only for ASCII output such as writer.cpp's
  // digits, spaces and line feeds.
  const std::string html = R"(<!doctype html><script>
const total = )" + bytes + R"(;
let received = 0;
function onOut(d) {
  received += decodeURIComponent(d).length;
  if (received >= total) window.webkit.messageHandlers.report.postMessage("done");
}
window.addEventListener("load", () => setTimeout(() => window.webkit.messageHandlers.report.postMessage("ready"), 500));
</script>)";
  webkit_web_view_load_html(stream.view, html.c_str(), "file:///orvex-bench/");
  g_main_loop_run(stream.loop);
  std::printf("RESULT reference-throughput-ms %.1f\n", stream.elapsedMs);
  gtk_widget_destroy(window);
  g_main_loop_unref(stream.loop);
  return stream.elapsedMs < 0 ? 1 : 0;
}

int Latency() {
  std::vector<double> samples;
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (int i = 0; i < 220; ++i) {
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return 1;
    // Inside the timed span, so each sample covers the child's whole life up to its reaping.
    waitpid(pid, nullptr, 0);
    // The first 20 of the 220 runs are warm-up and are dropped, leaving 200 samples.
    if (i >= 20)
      samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(samples.begin(), samples.end());
  // With 200 samples this is index 100, the upper of the two middle values, as in the host's page.
  std::printf("RESULT reference-start-latency-us %.1f\n", samples[samples.size() / 2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before any GTK call, so latency needs no display.
  if (argc == 2 && std::string(argv[1]) == "latency") return Latency();
  gdk_set_allowed_backends("x11");
  // gtk_init_check comes last, so a wrong command line is refused before a display is opened; a
  // missing display ends in the same usage message.
  if (argc != 4 || std::string(argv[1]) != "throughput" || !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "usage: bench_process_reference throughput WRITER BYTES | latency\n");
    return 2;
  }
  return Throughput(argv[2], argv[3]);
}
