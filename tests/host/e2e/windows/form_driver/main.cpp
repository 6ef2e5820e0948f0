// orvex-form-driver: the host's window layer driven line by line from
// standard input, so tests can open, query and close real windows the way the
// bridge's window calls will, and watch what reaches the project module.
//
// Commands (one per line; answers one line each on standard output):
//   open TYPE SHOW CENTER LEFT TOP WIDTH HEIGHT ADDRESS   -> "xid N"
//   control PARENT LEFT TOP WIDTH HEIGHT ADDRESS          -> "xid N"
//   rect XID | set-rect XID L T W H | center XID | caption XID
//   bottommost XID 0|1 | ignore-close XID 0|1 | handle-active XID 0|1
//   receiver XID NAME | notify XID TEXT | eval XID SCRIPT
//   callback XID NAME DATA     (posted from a worker thread)
//   close XID | hide XID | count | list | find XID | main | enum-stop | quit
//   reopen XID ADDRESS   closes XID and opens a shown window in one turn
// Unsolicited lines: "channel TEXT" for channel data reaching the project
// module, "loop ended" when the main loop returns.
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "host/app/bridge_wiring.h"
#include "host/core/project/project_module.h"
#include "host/framework/forms/post_script_callback.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/ops/register_bridge_functions.h"
#include "host/framework/x11/copydata_sender.h"

namespace orvex {
namespace {

void Answer(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class DriverModule : public TProjectModule {
 public:
  std::string GetAppPackageKey() const override { return {}; }
  std::string Execute(std::string_view, std::string_view) override { return {}; }
  void ProcessChannelData(std::string_view data) override {
    Answer("channel " + std::string(data));
  }
};

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  return rest;
}

TwkeForm* FormOf(unsigned long xid) { return TwkeApplication::Instance().FindWnd(xid); }

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  TwkeApplication& app = TwkeApplication::Instance();
  if (command == "open" || command == "control") {
    TwkeForm::CreateParams p;
    if (command == "open") {
      int show = 1;
      in >> p.windowType >> show >> p.center;
      p.showMode = static_cast<TwkeShowMode>(show);
    } else {
      p.windowType = WKE_WINDOW_TYPE_CONTROL;
      in >> p.parent;
    }
    in >> p.left >> p.top >> p.width >> p.height;
    p.content = Rest(in);
    return "xid " + std::to_string(TwkeForm::Create(p)->Handle());
  }
  if (command == "count") return "count " + std::to_string(app.GetFormsCount());
  if (command == "main")
    return "main " + std::to_string(app.MainForm() ? app.MainForm()->Handle() : 0);
  if (command == "quit") {
    app.Terminate();
    return "ok";
  }
  if (command == "list" || command == "enum-stop") {
    std::string out = command == "list" ? "list" : "enum-stop";
    int calls = 0;
    app.EnumForms([&](TwkeApplication&, TwkeForm* form) {
      ++calls;
      out += " " + std::to_string(form->Handle());
      return command == "list";
    });
    return out + " calls " + std::to_string(calls);
  }
  unsigned long xid = 0;
  in >> xid;
  if (command == "find") return FormOf(xid) ? "found" : "none";
  if (command == "reopen") {
    if (TwkeForm* old = FormOf(xid)) old->Close();
    TwkeForm::CreateParams p;
    p.content = Rest(in);
    return "xid " + std::to_string(TwkeForm::Create(p)->Handle());
  }
  if (command == "callback") {
    std::string name, data;
    in >> name;
    data = Rest(in);
    std::thread([xid, name, data] { PostScriptCallback(xid, 0, name, data); }).join();
    return "ok";
  }
  TwkeForm* form = FormOf(xid);
  if (form == nullptr) return "no-window";
  int flag = 0;
  if (command == "rect") {
    return "rect " + std::to_string(form->Left()) + " " + std::to_string(form->Top()) + " " +
           std::to_string(form->Width()) + " " + std::to_string(form->Height());
  } else if (command == "set-rect") {
    int l = 0, t = 0, w = 0, h = 0;
    in >> l >> t >> w >> h;
    form->SetBounds(l, t, w, h);
  } else if (command == "center") {
    form->MoveToCenter();
  } else if (command == "caption") {
    return "caption " + form->Caption();
  } else if (command == "bottommost") {
    in >> flag;
    form->SetBottomMost(flag != 0);
  } else if (command == "ignore-close") {
    in >> flag;
    form->SetIgnoreSystemCloseShortcuts(flag != 0);
  } else if (command == "handle-active") {
    in >> flag;
    form->SetHandleWindowActive(flag != 0);
  } else if (command == "receiver") {
    form->SetNotifyReceiver(Rest(in));
  } else if (command == "notify") {
    form->CallNotifyer(Rest(in));
  } else if (command == "eval") {
    form->RunScript(Rest(in));
  } else if (command == "close") {
    form->Close();
  } else if (command == "hide") {
    gtk_widget_hide(GTK_WIDGET(form->Window()));
  } else {
    return "unknown " + command;
  }
  return "ok";
}

gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer) {
  // Lines already in the channel's buffer raise no new event, so take them all.
  do {
    gchar* raw = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr);
    std::unique_ptr<gchar, decltype(&g_free)> line(raw, g_free);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
      TwkeApplication::Instance().Terminate();
      return G_SOURCE_REMOVE;
    }
    if (!line) break;
    std::string text(line.get(), length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    try {
      Answer(Run(text));
    } catch (const std::exception& e) {
      Answer(std::string("error ") + e.what());
    }
  } while (g_io_channel_get_buffer_condition(channel) & G_IO_IN);
  return G_SOURCE_CONTINUE;
}

}  // namespace
}  // namespace orvex

int main(int argc, char** argv) {
  using namespace orvex;
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  if (!gtk_init_check(&argc, &argv)) return 1;
  TwkeApplication::Instance();
  std::string error;
  // The driver lives outside the program folder, so its windows run without
  // the page bridge; the window behaviour it drives does not need it.
  if (!ConnectBridge(&error)) std::cerr << "bridge server: " << error << "\n";
  RegisterBridgeFunctions();
  RegisterProjectModuleClass<DriverModule>("TOrvexModule");
  SetCopyDataSender([](unsigned long window, uint32_t tag, std::string_view bytes) {
    return x11::SendCopyData(window, tag, bytes) == x11::CopyDataResult::Delivered
               ? CopyDataSendResult::Sent
               : CopyDataSendResult::AccessDenied;
  });
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), OnInput, nullptr);
  Answer("ready");
  TwkeApplication::Instance().Run();
  Answer("loop ended");
  g_io_channel_unref(input);
  return 0;
}
