#pragma once
// Acting on any top-level window by its X11 id, the host's own or another
// program's: the host's windows through GTK, so GTK's idea of them stays
// true; other windows through the window manager, as a pager asks (EWMH).
// Requests are asynchronous: the window manager acts a moment later. Main
// thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "host/core/bridge/records.h"
#include "host/core/window/window_rules.h"

namespace orvex {

// The X server knows the id.
bool IsNativeWindow(unsigned long window);
// Shown, minimised, maximised; none when it is no window.
std::optional<ObservedWindowState> ObserveWindowState(unsigned long window);
// What a state code asks for (WindowStateAction), traced as
// "_SetWindowState wnd:0x%x,nShowCmd:%d".
void ApplyWindowState(unsigned long window, int32_t code);
// The outer frame in screen pixels; none when it cannot be read.
std::optional<TRect> ReadWindowFrame(unsigned long window);
// Moves and sizes the outer frame; false when the window is gone.
bool MoveWindowFrame(unsigned long window, int left, int top, int width, int height);
// "Move by the caption": the window manager moves the window with the
// pointer while the mouse button held now stays down. Nothing happens when
// no button is held.
void BeginWindowDrag(unsigned long window);
// Raises and activates it, past focus-stealing prevention.
void BringWindowToTop(unsigned long window);
// Closes it after the current call: ours directly, others by asking their
// program through the window manager.
void PostCloseWindow(unsigned long window);
// The first top-level window with this WM_CLASS class and title, managed
// windows before withdrawn (hidden) ones; 0 when there is none.
unsigned long FindManagedWindow(const std::string& className, const std::string& title);
// Opacity 0..1 of one of our windows (_NET_WM_WINDOW_OPACITY).
void SetWindowOpacity(unsigned long window, double opacity);

}  // namespace orvex
