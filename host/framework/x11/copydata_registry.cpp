/*
 * Keeps one mutex-guarded map from window id to a handler and the thread that registered it, plus
 * a probe function and the thread that set it. Lookups answer only on the recorded thread; a
 * caller on another thread gets null or false. Neither a handler nor the probe runs under the
 * mutex, so both may call back into these functions.
 */
#include "host/framework/x11/copydata_registry.h"

#include <map>
#include <mutex>
#include <thread>

namespace orvex::x11 {
namespace {

struct Entry {
  std::thread::id owner;
  std::shared_ptr<const CopyDataHandler> handler;
};

std::mutex g_mutex;
LocalWindowProbe g_probe = nullptr;
std::thread::id g_probeThread;
std::map<unsigned long, Entry>& Receivers() {
  static std::map<unsigned long, Entry> receivers;
  return receivers;
}

}  // namespace

void RegisterLocalCopyDataReceiver(unsigned long window,
                                   std::shared_ptr<const CopyDataHandler> handler) {
  std::lock_guard lock(g_mutex);
  Receivers()[window] = Entry{std::this_thread::get_id(), std::move(handler)};
}

void UnregisterLocalCopyDataReceiver(unsigned long window, const CopyDataHandler* handler) {
  std::lock_guard lock(g_mutex);
  auto it = Receivers().find(window);
  // A late unregister from a replaced handler finds another pointer here and leaves the newer
  // registration in place.
  if (it != Receivers().end() && it->second.handler.get() == handler) {
    Receivers().erase(it);
  }
}

std::shared_ptr<const CopyDataHandler> FindLocalCopyDataReceiver(unsigned long window) {
  std::lock_guard lock(g_mutex);
  auto it = Receivers().find(window);
  if (it == Receivers().end() || it->second.owner != std::this_thread::get_id()) {
    return nullptr;
  }
  // The returned shared_ptr keeps the handler alive through the call, even if its entry is erased
  // meanwhile.
  return it->second.handler;
}

void SetLocalWindowProbe(LocalWindowProbe probe) {
  std::lock_guard lock(g_mutex);
  g_probe = probe;
  g_probeThread = std::this_thread::get_id();
}

bool IsUnlisteningLocalWindow(unsigned long window) {
  LocalWindowProbe probe = nullptr;
  {
    std::lock_guard lock(g_mutex);
    if (g_probeThread != std::this_thread::get_id()) {
      return false;
    }
    probe = g_probe;
  }
  return probe && probe(window);
}

}  // namespace orvex::x11
