// orvex-copydata-recv [--out DIR]
//
// Opens a small window that receives copy-data, prints its window id in
// decimal on the first line of standard output, then one line per transfer:
//   <sequence> <tag> <byte count>
// With --out, the bytes of transfer N are also written to DIR/N.bin.
// Ends when its window is closed or on SIGTERM/SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/framework/x11/copydata_receiver.h"

namespace {

struct Recorder {
  std::string outDir;
  unsigned long sequence = 0;

  void Record(uint32_t tag, const std::string& bytes) {
    ++sequence;
    if (!outDir.empty()) {
      std::ofstream file(outDir + "/" + std::to_string(sequence) + ".bin", std::ios::binary);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::printf("%lu %u %zu\n", sequence, tag, bytes.size());
    std::fflush(stdout);
  }
};

gboolean Quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "orvex-copydata-recv: cannot open the display\n");
    return 1;
  }
  Recorder recorder;
  if (argc == 3 && std::strcmp(argv[1], "--out") == 0) {
    recorder.outDir = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: orvex-copydata-recv [--out DIR]\n");
    return 64;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "orvex-copydata-recv");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 60);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  orvex::x11::CopyDataReceiver receiver(
      window, [&](uint32_t tag, const std::string& bytes) { recorder.Record(tag, bytes); });
  gtk_widget_show_all(window);
  g_unix_signal_add(SIGTERM, Quit, nullptr);
  g_unix_signal_add(SIGINT, Quit, nullptr);

  std::printf("%lu\n", receiver.Window());
  std::fflush(stdout);
  gtk_main();
  return 0;
}
