#pragma once
// Receivers living in this process, by window id. A copy-data send to one of
// them from the thread that runs it is delivered by a direct call: going
// through the X server would make that thread wait for itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvex::x11 {

using CopyDataHandler = std::function<void(uint32_t tag, std::string bytes)>;

// Registers the handler for `window`, owned by the calling thread. A later
// registration for the same window replaces the earlier one.
void RegisterLocalCopyDataReceiver(unsigned long window,
                                   std::shared_ptr<const CopyDataHandler> handler);
// Removes the registration only if it is still this handler's.
void UnregisterLocalCopyDataReceiver(unsigned long window, const CopyDataHandler* handler);
// The handler for `window` when it is registered by the calling thread.
std::shared_ptr<const CopyDataHandler> FindLocalCopyDataReceiver(unsigned long window);

// Tells whether a window belongs to the calling thread's toolkit (set by the
// GTK side, asked only on the thread that set it). Such a window without a
// receiver takes copy-data and drops it at once, as a window that does not
// handle the message does, instead of making its own thread wait.
using LocalWindowProbe = bool (*)(unsigned long window);
void SetLocalWindowProbe(LocalWindowProbe probe);
bool IsUnlisteningLocalWindow(unsigned long window);

}  // namespace orvex::x11
