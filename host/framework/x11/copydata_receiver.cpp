#include "host/framework/x11/copydata_receiver.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <stdexcept>

#include "host/framework/x11/copydata_protocol.h"
#include "host/framework/x11/x11_display.h"

namespace orvex::x11 {
namespace {

// GdkX11Window only: the copy-data protocol is X11's.
GdkWindow* RealisedX11Window(GtkWidget* toplevel) {
  if (!toplevel) {
    throw std::invalid_argument("CopyDataReceiver: no window");
  }
  gtk_widget_realize(toplevel);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (!window || !GDK_IS_X11_WINDOW(window)) {
    throw std::runtime_error("CopyDataReceiver: not an X11 window");
  }
  return window;
}

bool IsGdkWindowOfThisProcess(unsigned long xid) {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) &&
         gdk_x11_window_lookup_for_display(display, xid) != nullptr;
}

}  // namespace

CopyDataReceiver::CopyDataReceiver(GtkWidget* toplevel,
                                   std::function<void(uint32_t, std::string)> onData)
    : gdkWindow_(GDK_WINDOW(g_object_ref(RealisedX11Window(toplevel)))) {
  xid_ = gdk_x11_window_get_xid(gdkWindow_.get());
  messageAtom_ = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdkWindow_.get()),
                                                       kCopyDataAtomName);
  handler_ = std::make_shared<const CopyDataHandler>(
      [onData = std::move(onData)](uint32_t tag, std::string bytes) {
        try {
          onData(tag, std::move(bytes));
        } catch (...) {
          // The sender only learns that the bytes were taken; the handler's own
          // failures are its business.
        }
      });
  gdk_window_add_filter(gdkWindow_.get(), &CopyDataReceiver::Filter, this);
  RegisterLocalCopyDataReceiver(xid_, handler_);
  // GDK runs on this thread: its other windows are ours too.
  SetLocalWindowProbe(&IsGdkWindowOfThisProcess);
}

CopyDataReceiver::~CopyDataReceiver() {
  UnregisterLocalCopyDataReceiver(xid_, handler_.get());
  gdk_window_remove_filter(gdkWindow_.get(), &CopyDataReceiver::Filter, this);
}

// Reads and deletes the transfer property in one request, so a deletion always
// means exactly this content was taken. Only a property of the protocol's type
// is touched: a message naming some other property (WM_NAME, say) cannot make
// us delete it. A property longer than announced is deleted and dropped.
bool CopyDataReceiver::Take(unsigned long property, uint32_t length, std::string& bytes) const {
  GdkDisplay* gdkDisplay = gdk_window_get_display(gdkWindow_.get());
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  // One 32-bit unit more than announced, to notice a longer property.
  long units = static_cast<long>((static_cast<uint64_t>(length) + 3) / 4 + 1);
  gdk_x11_display_error_trap_push(gdkDisplay);
  int status = XGetWindowProperty(display, xid_, property, 0, units, True, messageAtom_,
                                  &actualType, &actualFormat, &items, &after, &raw);
  XFreePtr<unsigned char> data(raw);
  bool typed = status == Success && actualType == messageAtom_;
  if (typed && after > 0) {
    XDeleteProperty(display, xid_, property);
  }
  // Let the sender see the deletion now rather than when GDK next flushes.
  XFlush(display);
  gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
  if (!typed || actualFormat != 8 || after > 0 || items != length) {
    return false;
  }
  bytes.assign(reinterpret_cast<const char*>(data.get()), items);
  return true;
}

GdkFilterReturn CopyDataReceiver::Filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* receiver = static_cast<CopyDataReceiver*>(self);
  const XEvent* event = static_cast<const XEvent*>(xevent);
  if (event->type != ClientMessage || event->xclient.message_type != receiver->messageAtom_) {
    return GDK_FILTER_CONTINUE;
  }
  const XClientMessageEvent& message = event->xclient;
  // Xlib widens the 32-bit slots to long with sign extension; undo it.
  auto slot = [&](int i) { return static_cast<uint32_t>(message.data.l[i]); };
  if (message.format != 32 || slot(kSlotVersion) != kCopyDataVersion) {
    return GDK_FILTER_REMOVE;
  }
  // Larger than any sender may send: not read at all, so it costs nothing
  // here. The sender's wait runs out and it deletes its own property.
  if (slot(kSlotLength) > kCopyDataMaxBytes) {
    return GDK_FILTER_REMOVE;
  }
  std::string bytes;
  bool taken = false;
  try {
    taken = receiver->Take(slot(kSlotProperty), slot(kSlotLength), bytes);
  } catch (...) {
    // No memory for a large transfer: leave it; the sender times out and takes it back.
  }
  if (!taken) {
    return GDK_FILTER_REMOVE;
  }
  // Copy the handler: it may destroy this receiver.
  std::shared_ptr<const CopyDataHandler> handler = receiver->handler_;
  (*handler)(slot(kSlotTag), std::move(bytes));
  return GDK_FILTER_REMOVE;
}

}  // namespace orvex::x11
