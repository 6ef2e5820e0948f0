#include "host/framework/forms/window_control.h"

#include "host/core/log/log.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
// Xlib's macros (Bool, Status, Window) last, after every header that uses
// those words as names.
#include <gdk/gdkx.h>

#include "host/framework/x11/ewmh.h"
#include "host/framework/x11/host_display.h"

namespace orvex {
namespace {

// The host's own top-level window with this id; none for another program's
// window and for a view placed inside another window.
TwkeForm* OwnToplevel(unsigned long window) {
  TwkeForm* form = TwkeApplication::Instance().FindWnd(window);
  if (form == nullptr || form->Window() == nullptr) return nullptr;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(form->Window()));
  if (gdkWindow == nullptr || gdk_x11_window_get_xid(gdkWindow) != window) return nullptr;
  return form;
}

// The server's time now, from a property change on one of our windows, so
// the window manager does not take an activation for a stale request.
unsigned long ServerTimeNow() {
  TwkeForm* form = TwkeApplication::Instance().MainForm();
  if (form == nullptr || form->Window() == nullptr) return CurrentTime;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(form->Window()));
  return window != nullptr ? gdk_x11_get_server_time(window) : CurrentTime;
}

// `iconic`: whether the window is minimised, or about to be, as a page was
// last told.
void SetOwnWindowState(GtkWindow* window, WindowStateAction action, bool iconic) {
  GtkWidget* widget = GTK_WIDGET(window);
  switch (action) {
    case WindowStateAction::Minimize:
      gtk_window_iconify(window);
      break;
    case WindowStateAction::Maximize:
      gtk_window_deiconify(window);
      gtk_window_maximize(window);
      gtk_widget_show(widget);
      break;
    case WindowStateAction::Hide:
      gtk_widget_hide(widget);
      break;
    case WindowStateAction::ShowNormal:
      gtk_window_unmaximize(window);
      gtk_window_deiconify(window);
      gtk_window_present_with_time(window, ServerTimeNow());
      break;
    case WindowStateAction::Restore: {
      // A minimised window comes back as it was (maximised, perhaps); a
      // shown maximised one returns to its normal size.
      if (iconic)
        gtk_window_deiconify(window);
      else
        gtk_window_unmaximize(window);
      gtk_window_present_with_time(window, ServerTimeNow());
      break;
    }
  }
}

void SetForeignWindowState(Display* display, unsigned long window, WindowStateAction action) {
  const auto state = x11::GetWindowShowState(display, window);
  if (!state) return;
  switch (action) {
    case WindowStateAction::Minimize:
      x11::Minimize(display, window);
      break;
    case WindowStateAction::Maximize:
      if (!state->viewable && !state->iconic) x11::ShowWindow(display, window);
      if (state->iconic) x11::ActivateWindow(display, window, ServerTimeNow());
      x11::SetMaximized(display, window, true);
      break;
    case WindowStateAction::Hide:
      x11::WithdrawWindow(display, window);
      break;
    case WindowStateAction::ShowNormal:
    case WindowStateAction::Restore:
      if (action == WindowStateAction::ShowNormal || !state->iconic)
        x11::SetMaximized(display, window, false);
      if (!state->viewable && !state->iconic) x11::ShowWindow(display, window);
      x11::ActivateWindow(display, window, ServerTimeNow());
      break;
  }
}

gboolean CloseOwnWindow(gpointer handle) {
  const auto window = static_cast<unsigned long>(GPOINTER_TO_SIZE(handle));
  if (TwkeForm* form = TwkeApplication::Instance().FindWnd(window)) form->Close();
  return G_SOURCE_REMOVE;
}

}  // namespace

bool IsNativeWindow(unsigned long window) {
  Display* display = x11::HostDisplay();
  return window != 0 && display != nullptr && x11::IsWindow(display, window);
}

std::optional<ObservedWindowState> ObserveWindowState(unsigned long window) {
  Display* display = x11::HostDisplay();
  if (window == 0 || display == nullptr) return std::nullopt;
  const auto show = x11::GetWindowShowState(display, window);
  if (!show) return std::nullopt;
  ObservedWindowState state{show->iconic, show->viewable, show->maximized};
  // Our own window is in the state the host asked for from the moment it
  // asked: the X server maps it only once the window manager has taken it,
  // and minimises or maximises it when the window manager gets round to it;
  // a page asking right after its request must not see the old state.
  if (TwkeForm* form = OwnToplevel(window)) {
    state = form->RequestedState().Answer(state, RequestedWindowState::Clock::now());
    state.viewable = gtk_widget_get_visible(GTK_WIDGET(form->Window())) != FALSE;
  }
  return state;
}

void ApplyWindowState(unsigned long window, int32_t code) {
  OutputDebugFmt("_SetWindowState wnd:0x%x,nShowCmd:%d", static_cast<unsigned>(window), code);
  const WindowStateAction action = StateActionForCode(code);
  if (TwkeForm* form = OwnToplevel(window)) {
    const auto show = x11::GetWindowShowState(x11::HostDisplay(), window);
    const ObservedWindowState observed =
        show ? ObservedWindowState{show->iconic, show->viewable, show->maximized}
             : ObservedWindowState{};
    const auto now = RequestedWindowState::Clock::now();
    const bool iconic = form->RequestedState().Answer(observed, now).iconic;
    form->RequestedState().Request(action, observed, now);
    SetOwnWindowState(form->Window(), action, iconic);
  } else if (IsNativeWindow(window)) {
    SetForeignWindowState(x11::HostDisplay(), window, action);
  }
}

std::optional<TRect> ReadWindowFrame(unsigned long window) {
  if (TwkeForm* form = OwnToplevel(window)) {
    // The form answers a move it asked for at once, before the window
    // manager confirms it.
    const int left = form->Left(), top = form->Top();
    return TRect{left, top, left + form->Width(), top + form->Height()};
  }
  Display* display = x11::HostDisplay();
  if (window == 0 || display == nullptr) return std::nullopt;
  const auto frame = x11::GetWindowFrameRect(display, window);
  if (!frame) return std::nullopt;
  return TRect{frame->left, frame->top, frame->left + frame->width, frame->top + frame->height};
}

bool MoveWindowFrame(unsigned long window, int left, int top, int width, int height) {
  // Our windows (and views inside them) are kept on the screens.
  if (TwkeForm* form = TwkeApplication::Instance().FindWnd(window))
    return form->SetBounds(left, top, width, height);
  Display* display = x11::HostDisplay();
  return display != nullptr && IsNativeWindow(window) &&
         x11::MoveResizeWindow(display, window, {left, top, width, height});
}

void BeginWindowDrag(unsigned long window) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  if (gdkDisplay == nullptr || !IsNativeWindow(window)) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdkDisplay));
  int x = 0, y = 0;
  GdkModifierType mask{};
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &mask);
  const int button = (mask & GDK_BUTTON1_MASK)   ? 1
                     : (mask & GDK_BUTTON2_MASK) ? 2
                     : (mask & GDK_BUTTON3_MASK) ? 3
                                                 : 0;
  if (button == 0) {
    OutputDebugLine("StartDrag: no mouse button is held");
    return;
  }
  // GDK releases its own pointer grab (the button press's) before asking
  // the window manager, which needs the pointer for itself.
  if (TwkeForm* form = OwnToplevel(window))
    gtk_window_begin_move_drag(form->Window(), button, x, y, GDK_CURRENT_TIME);
  else
    x11::BeginMoveDrag(x11::HostDisplay(), window, x, y, button);
}

void BringWindowToTop(unsigned long window) {
  Display* display = x11::HostDisplay();
  if (display == nullptr || !IsNativeWindow(window)) return;
  // Activation as a pager asks for it, with the server's time, passes
  // focus-stealing prevention. Above and back again then lifts it over
  // windows kept above, as the original's top-most toggle did.
  x11::ActivateWindow(display, window, ServerTimeNow());
  x11::SetKeepAbove(display, window, true);
  x11::SetKeepAbove(display, window, false);
  XRaiseWindow(display, window);
  XFlush(display);
  OutputDebugFmt("BringToTop wnd:0x%x", static_cast<unsigned>(window));
}

void PostCloseWindow(unsigned long window) {
  // No close rule applies to a close message, only to the close command.
  if (TwkeApplication::Instance().FindWnd(window) != nullptr)
    g_idle_add(CloseOwnWindow, GSIZE_TO_POINTER(window));
  else if (IsNativeWindow(window))
    x11::CloseWindow(x11::HostDisplay(), window);
}

unsigned long FindManagedWindow(const std::string& className, const std::string& title) {
  Display* display = x11::HostDisplay();
  return display != nullptr ? x11::FindTopLevelWindow(display, className, title) : 0;
}

void SetWindowOpacity(unsigned long window, double opacity) {
  if (TwkeForm* form = OwnToplevel(window))
    gtk_widget_set_opacity(GTK_WIDGET(form->Window()), opacity);
}

}  // namespace orvex
