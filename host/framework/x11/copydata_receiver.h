#pragma once
// Receives copy-data sent to a GTK toplevel's X window (see copydata_protocol.h)
// and hands each (tag, bytes) to a function on the GTK main loop. While it
// lives, sends to that window from the main thread of this process are
// delivered by a direct call instead.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/framework/glib_holders.h"
#include "host/framework/x11/copydata_registry.h"

namespace orvex::x11 {

class CopyDataReceiver {
 public:
  // Realises `toplevel` when it is not yet. Exceptions thrown by `onData` are
  // caught and dropped: they must not cross GDK's event dispatch.
  CopyDataReceiver(GtkWidget* toplevel,
                   std::function<void(uint32_t tag, std::string bytes)> onData);
  ~CopyDataReceiver();
  CopyDataReceiver(const CopyDataReceiver&) = delete;
  CopyDataReceiver& operator=(const CopyDataReceiver&) = delete;

  unsigned long Window() const { return xid_; }

 private:
  static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  bool Take(unsigned long property, uint32_t length, std::string& bytes) const;

  GObjectPtr<GdkWindow> gdkWindow_;
  unsigned long xid_ = 0;
  unsigned long messageAtom_ = 0;
  std::shared_ptr<const CopyDataHandler> handler_;
};

}  // namespace orvex::x11
