#include "host/framework/ops/channel.h"

#include <glib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/core/channel/notice_limit.h"
#include "host/core/channel/process_running.h"
#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/core/project/project_module.h"
#include "host/core/text/locale_charset.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/forms/window_control.h"
#include "host/framework/glib_holders.h"
#include "host/framework/x11/copydata_sender.h"

namespace orvex::ops {

using bridge::CallContext;
using bridge::Value;

namespace {

constexpr uint32_t kInputHelperTag = 1279;
constexpr const char* kInputHelperProgram = "InputHelper";
constexpr const char* kInputHelperClass = "TfrmInputHelper";
constexpr const char* kInputHelperTitle = "InputHelper";
// How long a helper just started may take to show its window. The original
// waited a fixed 500 ms; a GTK program under load can take longer, and one
// that is quicker is used at once.
constexpr int kInputHelperStartMs = 5000;
constexpr int kInputHelperPollMs = 20;

TwkeForm* CallerForm(const CallContext& ctx) {
  return TwkeApplication::Instance().FindWnd(ctx.CallerWindow());
}

Value RegisterNotifyReceiver(CallContext& ctx) {
  TwkeForm* form = CallerForm(ctx);
  if (form == nullptr) return Value::Null();
  form->SetNotifyReceiver(ctx.ParamString(1));
  OutputDebugLine("RegisterNotifyReceiver : " + form->NotifyReceiver());
  return Value::Bool(true);
}

Value UnRegisterNotifyReceiver(CallContext& ctx) {
  TwkeForm* form = CallerForm(ctx);
  if (form == nullptr) return Value::Null();
  form->SetNotifyReceiver("");
  return Value::Bool(true);
}

// A notice over the size limit is traced and refused: true means delivered.
bool NoticeFits(const std::string& notice) {
  const std::string error = channel::NoticeTooLarge(notice.size(), channel::NoticeLimitBytes());
  if (error.empty()) return true;
  OutputDebugError("JSCALL_CHANNEL,Exception:" + error);
  return false;
}

Value Notify(CallContext& ctx) {
  const int32_t handle = ctx.ParamInt(1);
  OutputDebugFmt("Notify wnd:%d", handle);
  const std::string notice = ctx.ParamString(2);
  if (!NoticeFits(notice)) return Value::Null();
  TwkeForm* form = TwkeApplication::Instance().FindWnd(static_cast<uint32_t>(handle));
  if (form == nullptr) {
    OutputDebugError("Not found WebView.");
    return Value::Null();
  }
  form->CallNotifyer(notice);
  return Value::Bool(true);
}

Value Broadcast(CallContext& ctx) {
  const std::string notice = ctx.ParamString(1);
  if (!NoticeFits(notice)) return Value::Null();
  // A receiver may open or close windows; the walk takes the count once and
  // each window's notice is its own (one failing stops no other).
  TwkeApplication::Instance().EnumForms([&](TwkeApplication&, TwkeForm* form) {
    try {
      form->CallNotifyer(notice);
    } catch (const std::exception& e) {
      OutputDebugErrorEx("JSCALL_CHANNEL", e);
    }
    return true;
  });
  return Value::Bool(true);
}

unsigned long FindInputHelperWindow() {
  return FindManagedWindow(kInputHelperClass, kInputHelperTitle);
}

// Starts the helper in its own folder, as opening it from the file manager
// would; it runs on its own, not as our child to wait for.
bool StartInputHelper(const std::filesystem::path& path) {
  const std::string program = path.string();
  const std::string folder = path.parent_path().string();
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
  GError* raw = nullptr;
  const gboolean started = g_spawn_async(folder.c_str(), argv, nullptr, G_SPAWN_DEFAULT, nullptr,
                                         nullptr, nullptr, &raw);
  GErrorPtr error(raw);
  if (!started) OutputDebugError("Run " + program + " failed: " + error->message);
  return started;
}

unsigned long WaitForInputHelperWindow() {
  for (int waited = 0; waited < kInputHelperStartMs; waited += kInputHelperPollMs) {
    if (unsigned long window = FindInputHelperWindow()) return window;
    g_usleep(kInputHelperPollMs * 1000);
  }
  return FindInputHelperWindow();
}

Value ShowInputHelper(CallContext& ctx) {
  const std::filesystem::path path = ProgramFolder() / kInputHelperProgram;
  unsigned long window = 0;
  if (!IsProcessFileRunning(path.string())) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      OutputDebugLine("InputHelper not found: " + path.string());
      return Value::Null();
    }
    OutputDebugLine("Run " + path.string());
    if (!StartInputHelper(path)) return Value::Null();
    window = WaitForInputHelperWindow();
  } else {
    window = FindInputHelperWindow();
  }
  if (window == 0) {
    OutputDebugLine("InputHelper window not found");
    return Value::Null();
  }
  const auto result =
      x11::SendCopyData(window, kInputHelperTag, ToLocaleCharset(ctx.ParamString(1)));
  if (result != x11::CopyDataResult::Delivered)
    OutputDebugError("NotifyHost failed : [ERROR_ACCESS_DENIED]");
  return Value::Null();
}

}  // namespace

void AddChannelOperations(bridge::Dispatcher& channel) {
  channel.Add("RegisterNotifyReceiver", RegisterNotifyReceiver);
  channel.Add("UnRegisterNotifyReceiver", UnRegisterNotifyReceiver);
  channel.Add("Notify", Notify);
  channel.Add("Broadcast", Broadcast);
}

void AddExtendOperations(bridge::Dispatcher& extend) {
  extend.Add("ShowInputHelper", ShowInputHelper);
}

// PROJECT passes its name and parameter text to the project module whole;
// it always answers text, the empty text when anything fails.
Value Project(CallContext& ctx) {
  std::string function, params;
  try {
    function = ctx.ParamString(0);
    params = ctx.ParamString(1);
    OutputDebugFmt("[JSCALL_PROJECT] func : %s , params : %s", function, params);
    TProjectModule* module = GetProjectModule();
    if (module == nullptr) throw std::runtime_error("no project module");
    return Value::String(module->Execute(function, params));
  } catch (const std::exception& e) {
    OutputDebugErrorEx("JSCALL_PROJECT", e);
  } catch (...) {
    OutputDebugErrorEx("JSCALL_PROJECT", std::runtime_error("unknown error"));
  }
  return Value::String("");
}

}  // namespace orvex::ops
