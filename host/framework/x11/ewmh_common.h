#pragma once
// Small pieces shared by the EWMH helpers.
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace orvex::x11::ewmh {

Atom AtomOf(Display* display, const char* name);

// The 32-bit items of a property of the given type (Xlib hands them as long).
std::optional<std::vector<unsigned long>> ReadLongs(Display* display, Window window,
                                                    const char* property, Atom type);

// A client message about `window` to the root window, where the window
// manager listens (SubstructureRedirect | SubstructureNotify).
void SendToWindowManager(Display* display, Window window, const char* messageType, long l0,
                         long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0);

// An EWMH window manager runs and lists `atomName` in _NET_SUPPORTED.
bool WindowManagerSupports(Display* display, const char* atomName);

// Source indication in EWMH messages: we act for the user, as a pager does.
inline constexpr long kSourcePager = 2;

}  // namespace orvex::x11::ewmh
