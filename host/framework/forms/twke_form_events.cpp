// The host's window behaviour on top of GTK: activation reports, the
// time-change notice, bottom-most pinning, copy-data commands, the Alt+F4
// rule, notices and script callbacks.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <exception>

#include "host/core/bridge/call_context.h"
#include "host/core/bridge/callback_encoding.h"
#include "host/core/log/log.h"
#include "host/core/project/project_module.h"
#include "host/core/text/locale_charset.h"
#include "host/core/text/outside_json.h"
#include "host/core/window/close_shortcut.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/x11/copydata_receiver.h"
#include "host/framework/x11/keyboard_state.h"

namespace orvex {
namespace {

constexpr uint32_t kChannelDataTag = 2;
constexpr uint32_t kInputHelperResponseTag = 1280;

// Shared by every window, as the shortcut's keys are the program's, not one
// window's.
CloseShortcutTracker& ShortcutTracker() {
  static CloseShortcutTracker tracker;
  return tracker;
}

CloseShortcutTracker::Key KeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      return CloseShortcutTracker::Key::Alt;
    case GDK_KEY_F4:
      return CloseShortcutTracker::Key::F4;
    default:
      return CloseShortcutTracker::Key::Other;
  }
}

}  // namespace

void TwkeForm::SetMainForm() {
  FIsMainForm = true;
  if (TProjectModule* module = GetProjectModule()) module->SetMainViewWindow(FHandle);
  if (FWidget == GTK_WIDGET(FWindow)) {
    FCopyDataReceiver = std::make_unique<x11::CopyDataReceiver>(
        FWidget, [this](uint32_t tag, std::string bytes) { ProcessCopyDataCommand(tag, bytes); });
  }
}

void TwkeForm::SetBottomMost(bool value) {
  if (value == FBottomMost) return;
  FBottomMost = value;
  if (FWidget == GTK_WIDGET(FWindow)) gtk_window_set_keep_below(FWindow, value);
}

void TwkeForm::SetHandleWindowActive(bool value) {
  FHandleWindowActive = value;
  OutputDebugFmt("SetHandleWindowActive > %s", value ? "True" : "False");
}

void TwkeForm::RunScript(const std::string& js) {
  if (FwkeWebView == nullptr) return;
  bridge::ScriptRunner* runner = TwkeApplication::Instance().ScriptRunner();
  if (runner != nullptr && runner->RunScript(PageId(), js)) return;
  webkit_web_view_evaluate_javascript(FwkeWebView, js.c_str(), static_cast<gssize>(js.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TwkeForm::RunScriptWaited(const std::string& js) {
  if (FwkeWebView == nullptr) return;
  bridge::ScriptRunner* runner = TwkeApplication::Instance().ScriptRunner();
  if (runner != nullptr && runner->RunScriptWaited(PageId(), js)) return;
  // Not connected (yet, or any more): the page gets it when it can.
  webkit_web_view_evaluate_javascript(FwkeWebView, js.c_str(), static_cast<gssize>(js.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A notice runs in the receiving page before this returns, in whichever
// window that page is. A receiver that throws, or notice text that is no
// valid script, ends only that script.
void TwkeForm::CallNotifyer(const std::string& notifyData) {
  OutputDebugFmt("CallNotifyer : %s , data : %s", FNotifyReceiver, notifyData);
  if (!FNotifyReceiver.empty()) RunScriptWaited(FNotifyReceiver + "(" + notifyData + ")");
}

void TwkeForm::OnSystemTimeChanged() {
  OutputDebugLine("OnSystemTimeChanged");
  CallNotifyer(R"({"method":"OnSystemTimeChanged"})");
}

void TwkeForm::HandleScriptCallback(std::unique_ptr<TScriptCallbackData> record) {
  if (!record) return;
  try {
    TwkeForm* form = TwkeApplication::Instance().FindWnd(record->Window);
    if (form != nullptr && form->IsMainForm())
      form->RunScript(bridge::BuildPostedCallbackScript(record->CallbackName, record->Data));
  } catch (const std::exception& e) {
    OutputDebugErrorEx("HandleScriptCallback", e);
  }
}

void TwkeForm::ProcessHandleWindowActive(int activeState) {
  const std::string report =
      R"({"method":"OnWindowActiveChanged","data":{"state":)" + std::to_string(activeState) + "}}";
  if (TProjectModule* module = GetProjectModule()) module->NotifyHost(kChannelDataTag, report);
}

void TwkeForm::ProcessCopyDataCommand(uint32_t tag, const std::string& bytes) {
  try {
    if (tag == kChannelDataTag) {
      if (TProjectModule* module = GetProjectModule())
        module->ProcessChannelData(FromLocaleCharset(bytes));
    } else if (tag == kInputHelperResponseTag) {
      ProcessInputHelperResponse(FromLocaleCharset(bytes));
    }
  } catch (const std::exception& e) {
    OutputDebugErrorEx("ProcessCopyDataCommand", e);
  }
}

void TwkeForm::ProcessInputHelperResponse(const std::string& data) {
  OutputDebugLine("ProcessInputHelperResponse:" + data);
  // Any X client can send this answer: it is read under the limits of
  // outside JSON (an answer over them throws and is dropped by the caller).
  const auto json = ParseOutsideJson(data, "the input helper's answer");
  if (!json.is_object()) return;
  const auto window = json.find("window");
  if (window == json.end() || !window->is_number_integer()) return;
  // Window handles are 32-bit values, as they were for the helper program.
  const auto handle = static_cast<uint32_t>(window->get<int64_t>());
  if (TwkeForm* target = TwkeApplication::Instance().FindWnd(handle)) target->CallNotifyer(data);
}

bool TwkeForm::AllowClose() {
  OutputDebugLine("SC_CLOSE");
  if (!FIgnoreSystemCloseShortcuts) return true;
  OutputDebugLine("FIgnoreSystemCloseShortcuts");
  if (ShortcutTracker().IsShortcut(g_get_monotonic_time() / 1000, x11::IsAltHeld())) {
    OutputDebugLine("ALT_F4_CLOSE_TIMEOUT");
    OutputDebugLine("VK_MENU keydown.");
    return false;
  }
  return true;
}

void TwkeForm::OnActiveChanged(GObject*, GParamSpec*, gpointer self) {
  auto* form = static_cast<TwkeForm*>(self);
  try {
    if (form->FHandleWindowActive)
      form->ProcessHandleWindowActive(gtk_window_is_active(form->FWindow) ? 1 : 0);
  } catch (const std::exception& e) {
    OutputDebugErrorEx("ProcessHandleWindowActive", e);
  }
}

gboolean TwkeForm::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  try {
    return static_cast<TwkeForm*>(self)->AllowClose() ? FALSE : TRUE;
  } catch (const std::exception& e) {
    OutputDebugErrorEx("SC_CLOSE", e);
    return FALSE;
  }
}

gboolean TwkeForm::OnKeyEvent(GtkWidget*, GdkEventKey* event, gpointer) {
  // A key the page leaves unhandled comes back to the window a second time,
  // possibly much later and after newer keys; only its first arrival says
  // when it happened. The server's clock orders the events: one stamped
  // earlier than a key already seen is such a late copy.
  struct SeenKey {
    guint32 time;
    guint keyval;
    GdkEventType type;
  };
  static std::array<SeenKey, 16> recent{};
  static size_t next = 0;
  static bool seenAny = false;
  static guint32 newest = 0;
  if (seenAny) {
    if (static_cast<int32_t>(newest - event->time) > 0) return FALSE;
    for (const SeenKey& seen : recent)
      if (seen.time == event->time && seen.keyval == event->keyval && seen.type == event->type)
        return FALSE;
  }
  seenAny = true;
  newest = event->time;
  recent[next] = {event->time, event->keyval, event->type};
  next = (next + 1) % recent.size();
  const CloseShortcutTracker::Key key = KeyOf(event->keyval);
  // The original traced every Alt press its window was given.
  if (key == CloseShortcutTracker::Key::Alt && event->type == GDK_KEY_PRESS)
    OutputDebugLine("VK_MENU keydown.");
  ShortcutTracker().OnKey(key, event->type == GDK_KEY_PRESS, (event->state & GDK_MOD1_MASK) != 0,
                          g_get_monotonic_time() / 1000);
  return FALSE;  // the page still gets every key
}

}  // namespace orvex
