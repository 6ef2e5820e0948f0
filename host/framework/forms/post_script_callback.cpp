// Worker threads reach pages only through here: the record travels to the
// main loop in an idle source whose destroy notify owns it, so it is freed
// whether the callback runs, is handed on, or never runs at all.
#include <glib.h>

#include <atomic>
#include <memory>

#include "host/core/log/log.h"
#include "host/framework/forms/post_script_callback.h"
#include "host/framework/forms/twke_form.h"

namespace orvex {
namespace {

std::atomic<int> g_pending{0};

struct PostedRecord {
  PostedRecord() { ++g_pending; }
  ~PostedRecord() {
    --g_pending;
    if (onReleased) onReleased();
  }
  PostedRecord(const PostedRecord&) = delete;
  PostedRecord& operator=(const PostedRecord&) = delete;
  std::unique_ptr<TScriptCallbackData> record;
  std::function<void()> onReleased;  // must not throw
};

gboolean DeliverRecord(gpointer data) {
  auto* posted = static_cast<PostedRecord*>(data);
  try {
    TwkeForm::HandleScriptCallback(std::move(posted->record));
  } catch (const std::exception& e) {
    OutputDebugErrorEx("PostScriptCallback", e);
  }
  return G_SOURCE_REMOVE;
}

void FreeRecord(gpointer data) { delete static_cast<PostedRecord*>(data); }

}  // namespace

int PendingScriptCallbacks() { return g_pending.load(); }

void PostScriptCallback(unsigned long window, int32_t status, std::string callbackName,
                        std::string data, std::function<void()> onReleased, uint64_t document) {
  auto posted = std::make_unique<PostedRecord>();
  posted->record = std::make_unique<TScriptCallbackData>();
  posted->record->Window = static_cast<uint32_t>(window);
  posted->record->Document = document;
  posted->record->Status = status;
  posted->record->CallbackName = std::move(callbackName);
  posted->record->Data = std::move(data);
  posted->onReleased = std::move(onReleased);
  // An idle source rather than g_main_context_invoke: the latter runs the
  // callback on the spot when called on the main thread, and a posted
  // callback must never run inside the call that posted it.
  g_idle_add_full(G_PRIORITY_DEFAULT, DeliverRecord, posted.release(), FreeRecord);
}

}  // namespace orvex
