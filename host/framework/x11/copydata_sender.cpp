#include "host/framework/x11/copydata_sender.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "host/framework/x11/copydata_registry.h"
#include "host/framework/x11/x11_display.h"
#include "host/framework/x11/x11_error_trap.h"

namespace orvex::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// ChangeProperty's fixed part, with the extra length word of a big request.
constexpr std::size_t kChangePropertyHeaderBytes = 28;

// A property name no other live connection uses: the connection's resource-id
// base is unique among the server's clients, and the names stay few because
// the server hands out the same bases again.
std::string TransferPropertyName(Display* display) {
  // private3 is the documented slot of resource_base in Xlib's display record.
  unsigned long base = reinterpret_cast<_XPrivDisplay>(display)->private3;
  char name[64];
  std::snprintf(name, sizeof name, "%s%08lX", kCopyDataPropertyPrefix, base);
  return name;
}

CopyDataResult ResultForError(int code) {
  return code == BadAlloc || code == BadLength ? CopyDataResult::TooLarge
                                               : CopyDataResult::NoSuchWindow;
}

// The largest piece one ChangeProperty request can carry on this server
// (BIG-REQUESTS when the server has it), less the request's own header.
std::size_t LargestPiece(Display* display) {
  long units = XExtendedMaxRequestSize(display);
  if (units <= 0) {
    units = XMaxRequestSize(display);
  }
  std::size_t bytes = static_cast<std::size_t>(units) * 4;
  return bytes > kChangePropertyHeaderBytes + 4 ? bytes - kChangePropertyHeaderBytes - 4
                                                : kCopyDataMinPieceBytes;
}

// Writes the bytes in as few pieces as the server allows: each append makes
// the server copy the whole property again. The receiver reads them only
// after the ClientMessage, which the server handles after every piece.
void WriteProperty(Display* display, Window window, Atom property, Atom type,
                   std::string_view bytes) {
  const std::size_t piece = std::max(kCopyDataMinPieceBytes, LargestPiece(display));
  int mode = PropModeReplace;
  std::size_t offset = 0;
  do {
    std::size_t n = std::min(piece, bytes.size() - offset);
    XChangeProperty(display, window, property, type, 8, mode,
                    reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                    static_cast<int>(n));
    mode = PropModeAppend;
    offset += n;
  } while (offset < bytes.size());
}

void SendNotice(Display* display, Window window, Atom type, uint32_t tag, Atom property,
                std::size_t length) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[kSlotVersion] = kCopyDataVersion;
  event.xclient.data.l[kSlotTag] = static_cast<long>(tag);
  event.xclient.data.l[kSlotProperty] = static_cast<long>(property);
  event.xclient.data.l[kSlotLength] = static_cast<long>(length);
  event.xclient.data.l[kSlotReserved] = 0;
  // Event mask 0: the event goes to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
}

enum class WaitOutcome { Deleted, Destroyed, TimedOut };

WaitOutcome WaitForDeletion(Display* display, Window window, Atom property,
                            Clock::time_point deadline) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.window == window &&
          event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
        return WaitOutcome::Deleted;
      }
      if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
        return WaitOutcome::Destroyed;
      }
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return WaitOutcome::TimedOut;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
  }
}

CopyDataResult SendOverServer(Display* display, Window window, uint32_t tag, std::string_view bytes,
                              int timeoutMs) {
  ScopedErrorTrap trap(display);
  Atom type = XInternAtom(display, kCopyDataAtomName, False);
  Atom property = XInternAtom(display, TransferPropertyName(display).c_str(), False);

  // Listen before writing, so the deletion cannot slip past unseen.
  XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
  if (int error = trap.Sync()) {
    return ResultForError(error);
  }

  WriteProperty(display, window, property, type, bytes);
  SendNotice(display, window, type, tag, property, bytes.size());
  if (int error = trap.Sync()) {
    XDeleteProperty(display, window, property);
    return ResultForError(error);
  }

  switch (WaitForDeletion(display, window, property,
                          Clock::now() + std::chrono::milliseconds(timeoutMs))) {
    case WaitOutcome::Deleted:
      return CopyDataResult::Delivered;
    case WaitOutcome::Destroyed:
      return CopyDataResult::NoSuchWindow;
    case WaitOutcome::TimedOut:
      break;
  }
  // Take the bytes back, so a late reader finds nothing rather than a stale transfer.
  XDeleteProperty(display, window, property);
  trap.Sync();
  return CopyDataResult::TimedOut;
}

}  // namespace

CopyDataResult SendCopyData(unsigned long window, uint32_t tag, std::string_view bytes,
                            int timeoutMs) {
  if (bytes.size() > kCopyDataMaxBytes) {
    return CopyDataResult::TooLarge;
  }
  if (auto local = FindLocalCopyDataReceiver(window)) {
    (*local)(tag, std::string(bytes));
    return CopyDataResult::Delivered;
  }
  if (IsUnlisteningLocalWindow(window)) {
    return CopyDataResult::Delivered;
  }
  if (window == 0) {
    return CopyDataResult::NoSuchWindow;
  }
  DisplayPtr display = OpenDefaultDisplay();
  if (!display) {
    return CopyDataResult::NoSuchWindow;
  }
  return SendOverServer(display.get(), window, tag, bytes, std::max(timeoutMs, 0));
}

const char* CopyDataResultName(CopyDataResult result) {
  switch (result) {
    case CopyDataResult::Delivered:
      return "delivered";
    case CopyDataResult::NoSuchWindow:
      return "no such window";
    case CopyDataResult::TimedOut:
      return "timed out";
    case CopyDataResult::TooLarge:
      return "too large";
  }
  return "unknown";
}

}  // namespace orvex::x11
