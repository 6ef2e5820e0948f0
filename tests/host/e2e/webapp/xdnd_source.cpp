// orvex-xdnd-source WINDOW URI...: another program's drag of files (as a
// file manager drags them) or of web addresses, over the middle of an X
// window, spoken in the X drag-and-drop protocol itself. No pointer is moved:
// the drag is a conversation between the two programs, so it reaches the
// window every time, however busy the machine.
//
// Prints "ready" once it owns the drag's selection, "accepted" when the
// window first answers that it would take the drag, and, after "drop" on its
// standard input, "finished 1" (or "finished 0") when the window says it is
// done. "leave" ends the drag without a drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kVersion = 5;

struct Atoms {
  Atom aware, enter, position, status, drop, finished, leave, selection, actionCopy, typeList,
      uriList, textPlain, targets;
};

Atoms Intern(Display* display) {
  auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
  return {atom("XdndAware"),    atom("XdndEnter"),     atom("XdndPosition"),
          atom("XdndStatus"),   atom("XdndDrop"),      atom("XdndFinished"),
          atom("XdndLeave"),    atom("XdndSelection"), atom("XdndActionCopy"),
          atom("XdndTypeList"), atom("text/uri-list"), atom("text/plain"),
          atom("TARGETS")};
}

// The server's time now, read from a property change of our own window.
Time ServerTime(Display* display, Window window) {
  XSelectInput(display, window, PropertyChangeMask);
  const Atom stamp = XInternAtom(display, "ORVEX_XDND_STAMP", False);
  XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  do XWindowEvent(display, window, PropertyChangeMask, &event);
  while (event.xproperty.atom != stamp);
  return event.xproperty.time;
}

// The version the window speaks, or 0 when it takes no drops.
long AwareVersion(Display* display, Window window, const Atoms& atoms) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long version = 0;
  if (XGetWindowProperty(display, window, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_ATOM && format == 32 && count == 1)
    version = static_cast<long>(*reinterpret_cast<Atom*>(data));
  if (data) XFree(data);
  return version;
}

void Send(Display* display, Window target, Atom message, const long (&l)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = message;
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = l[i];
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// Hands the window what it asked of the drag's selection.
void Answer(Display* display, const XSelectionRequestEvent& request, const Atoms& atoms,
            const std::string& uriList, const std::string& text) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = request.property != None ? request.property : request.target;
  if (request.target == atoms.targets) {
    const Atom offered[] = {atoms.targets, atoms.uriList, atoms.textPlain};
    XChangeProperty(display, request.requestor, reply.xselection.property, XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(offered), 3);
  } else if (request.target == atoms.uriList || request.target == atoms.textPlain) {
    const std::string& bytes = request.target == atoms.uriList ? uriList : text;
    XChangeProperty(display, request.requestor, reply.xselection.property, request.target, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  } else {
    reply.xselection.property = None;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WINDOW URI...\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const Window target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  std::string uriList, text;
  for (int i = 2; i < argc; ++i) {
    uriList += std::string(argv[i]) + "\r\n";
    text += std::string(i > 2 ? "\n" : "") + argv[i];
  }
  const Atoms atoms = Intern(display);
  const long version = std::min(AwareVersion(display, target, atoms), kVersion);
  if (version < 3) {
    Say("not a drop target");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  Time now = ServerTime(display, source);
  XSetSelectionOwner(display, atoms.selection, source, now);
  const Atom types[] = {atoms.uriList, atoms.textPlain};
  XChangeProperty(display, source, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(types), 2);
  XWindowAttributes attributes;
  Window child = None;
  int x = 0, y = 0;
  XGetWindowAttributes(display, target, &attributes);
  XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y,
                        &child);
  const long where = (static_cast<long>(x) << 16) | (y & 0xffff);
  const long src = static_cast<long>(source);
  Send(display, target, atoms.enter,
       {src, version << 24, static_cast<long>(types[0]), static_cast<long>(types[1]), 0});
  Say("ready");

  bool accepted = false, dropped = false;
  auto lastPosition = Clock::now() - std::chrono::seconds(1);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::string input;
  while (Clock::now() < deadline) {
    // Positions go on until the drop, as a hand hovering over the window
    // makes them: the page hears of the drag (dragover) only from the
    // positions that come after the window has read what is dragged.
    if (!dropped && Clock::now() - lastPosition > std::chrono::milliseconds(100)) {
      now = ServerTime(display, source);
      Send(display, target, atoms.position,
           {src, 0, where, static_cast<long>(now), static_cast<long>(atoms.actionCopy)});
      lastPosition = Clock::now();
    }
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) {
        Answer(display, event.xselectionrequest, atoms, uriList, text);
      } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
        if ((event.xclient.data.l[1] & 1) != 0 && !accepted) {
          accepted = true;
          Say("accepted");
        }
      } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
        Say((event.xclient.data.l[1] & 1) != 0 || version < 5 ? "finished 1" : "finished 0");
        XCloseDisplay(display);
        return 0;
      }
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, dropped ? 1 : 2, 50) > 0 && !dropped && (fds[1].revents & POLLIN) != 0) {
      char buffer[64];
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) break;
      input.append(buffer, static_cast<size_t>(got));
      if (input.find("leave\n") != std::string::npos) {
        Send(display, target, atoms.leave, {src, 0, 0, 0, 0});
        XCloseDisplay(display);
        return 0;
      }
      if (input.find("drop\n") != std::string::npos) {
        dropped = true;
        now = ServerTime(display, source);
        Send(display, target, atoms.drop, {src, 0, static_cast<long>(now), 0, 0});
      }
    }
  }
  Say("timeout");
  XCloseDisplay(display);
  return 1;
}
