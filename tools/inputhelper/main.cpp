// InputHelper: a small on-screen input helper for Orvex pages, and a working
// example of the helper side of the copy-data protocol (docs/copy-data.md).
//
// Its window has the class "TfrmInputHelper" and the title "InputHelper", by
// which the host finds it. A page hands it text with
//   EXTEND("ShowInputHelper", JSON.stringify({window: GetWindowHandle(), text: "..."}))
// which arrives as copy-data tag 1279 (in the locale's charset). The helper
// shows the text in an entry; when the user confirms (OK or Enter) it answers
// with tag 1280 to the host's main window:
//   {"method":"OnInputHelperResult","window":<the page's window>,"text":"<entry>"}
// and the host hands that object, as a notice, to the page of that window.
// Text that is no such object is shown whole, and the answer names window 0
// (no page gets it). Cancel (or Escape) hides the window without answering.
#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "host/framework/glib_holders.h"
#include "host/framework/x11/copydata_receiver.h"
#include "host/framework/x11/copydata_sender.h"
#include "host/framework/x11/ewmh.h"
#include "host/framework/x11/host_display.h"

namespace {

constexpr uint32_t kTextTag = 1279;
constexpr uint32_t kAnswerTag = 1280;

struct Helper {
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;
  long long pageWindow = 0;
};

std::string FromLocale(const std::string& bytes) {
  orvex::GCharPtr text(
      g_locale_to_utf8(bytes.data(), static_cast<gssize>(bytes.size()), nullptr, nullptr, nullptr));
  return text ? text.get() : bytes;
}

std::string ToLocale(const std::string& utf8) {
  gsize written = 0;
  orvex::GCharPtr text(g_locale_from_utf8(utf8.data(), static_cast<gssize>(utf8.size()), nullptr,
                                          &written, nullptr));
  return text ? std::string(text.get(), written) : utf8;
}

// The host's main window: the window the host made first among those of the
// process that owns the page's window (_NET_CLIENT_LIST is oldest first).
unsigned long HostMainWindow(unsigned long pageWindow) {
  Display* display = orvex::x11::HostDisplay();
  if (display == nullptr || pageWindow == 0) return 0;
  const auto pid = orvex::x11::GetWindowPid(display, pageWindow);
  if (!pid) return pageWindow;
  for (unsigned long window : orvex::x11::ListClientWindows(display))
    if (orvex::x11::GetWindowPid(display, window) == pid) return window;
  return pageWindow;
}

void OnText(Helper& helper, const std::string& bytes) {
  const std::string text = FromLocale(bytes);
  const auto json = nlohmann::json::parse(text, nullptr, false);
  std::string shown = text;
  helper.pageWindow = 0;
  if (json.is_object()) {
    if (auto w = json.find("window"); w != json.end() && w->is_number_integer())
      helper.pageWindow = w->get<long long>();
    if (auto t = json.find("text"); t != json.end() && t->is_string())
      shown = t->get<std::string>();
  }
  gtk_entry_set_text(GTK_ENTRY(helper.entry), shown.c_str());
  gtk_widget_show_all(helper.window);
  gtk_window_present(GTK_WINDOW(helper.window));
  gtk_widget_grab_focus(helper.entry);
  std::printf("got %s\n", text.c_str());
  std::fflush(stdout);
}

void Answer(Helper& helper) {
  nlohmann::ordered_json answer;
  answer["method"] = "OnInputHelperResult";
  answer["window"] = helper.pageWindow;
  answer["text"] = gtk_entry_get_text(GTK_ENTRY(helper.entry));
  const std::string text = answer.dump();
  gtk_widget_hide(helper.window);
  const unsigned long host = HostMainWindow(static_cast<unsigned long>(helper.pageWindow));
  const auto result = orvex::x11::SendCopyData(host, kAnswerTag, ToLocale(text));
  std::printf("answered %s: %s\n", orvex::x11::CopyDataResultName(result), text.c_str());
  std::fflush(stdout);
}

void OnResponse(GtkDialog*, gint response, gpointer data) {
  auto* helper = static_cast<Helper*>(data);
  if (response == GTK_RESPONSE_OK)
    Answer(*helper);
  else
    gtk_widget_hide(helper->window);
}

gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_widget_hide(window);  // the helper stays running, as the host expects
  return TRUE;
}

gboolean Quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "InputHelper: cannot open the display\n");
    return 1;
  }
  gdk_set_program_class("TfrmInputHelper");

  Helper helper;
  helper.window =
      gtk_dialog_new_with_buttons("InputHelper", nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, "_OK",
                                  GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  gtk_window_set_keep_above(GTK_WINDOW(helper.window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(helper.window), 360, 80);
  gtk_dialog_set_default_response(GTK_DIALOG(helper.window), GTK_RESPONSE_OK);
  helper.entry = gtk_entry_new();
  gtk_entry_set_activates_default(GTK_ENTRY(helper.entry), TRUE);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(helper.window));
  gtk_container_set_border_width(GTK_CONTAINER(area), 8);
  gtk_box_pack_start(GTK_BOX(area), helper.entry, TRUE, TRUE, 0);
  g_signal_connect(helper.window, "response", G_CALLBACK(OnResponse), &helper);
  g_signal_connect(helper.window, "delete-event", G_CALLBACK(OnDelete), nullptr);

  // Shown from the start, so the host finds the window as soon as it is up.
  gtk_widget_show_all(helper.window);
  orvex::x11::CopyDataReceiver receiver(helper.window, [&](uint32_t tag, const std::string& bytes) {
    if (tag == kTextTag) OnText(helper, bytes);
  });
  g_unix_signal_add(SIGTERM, Quit, nullptr);
  g_unix_signal_add(SIGINT, Quit, nullptr);
  std::printf("window %lu\n", receiver.Window());
  std::fflush(stdout);
  gtk_main();
  return 0;
}
