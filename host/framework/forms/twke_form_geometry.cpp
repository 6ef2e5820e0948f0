// Geometry of a form: the outer rectangle in screen pixels. An undecorated
// window's frame is the window itself, so outer and inner sizes agree.
#include <algorithm>
#include <vector>

#include "host/core/startup/screen_bounds.h"
#include "host/framework/forms/twke_form.h"

namespace orvex {
namespace {

// Every monitor of the display together: what any window can show.
ScreenRect ScreensOf(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  const int count = gdk_display_get_n_monitors(display);
  std::vector<ScreenRect> monitors;
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    monitors.push_back({area.x, area.y, area.width, area.height});
  }
  return UnionOfScreens(monitors.data(), static_cast<int>(monitors.size()));
}

// How long a requested geometry stands in for the real one when the window
// manager does not confirm it exactly (it may have constrained it).
constexpr guint kPendingGeometryMs = 1000;

}  // namespace

bool TwkeForm::ReadRect(Rect& rect) const {
  if (FWidget == nullptr) return false;
  rect = FRequested;
  return true;
}

int TwkeForm::Left() const {
  Rect r;
  return ReadRect(r) ? r.left : 0;
}
int TwkeForm::Top() const {
  Rect r;
  return ReadRect(r) ? r.top : 0;
}
int TwkeForm::Width() const {
  Rect r;
  return ReadRect(r) ? r.width : 0;
}
int TwkeForm::Height() const {
  Rect r;
  return ReadRect(r) ? r.height : 0;
}

// A new width or height keeps the left and top edges where they are.
void TwkeForm::SetLeft(int value) {
  Rect r;
  if (ReadRect(r)) SetBounds(value, r.top, r.width, r.height);
}
void TwkeForm::SetTop(int value) {
  Rect r;
  if (ReadRect(r)) SetBounds(r.left, value, r.width, r.height);
}
void TwkeForm::SetWidth(int value) {
  Rect r;
  if (ReadRect(r)) SetBounds(r.left, r.top, value, r.height);
}
void TwkeForm::SetHeight(int value) {
  Rect r;
  if (ReadRect(r)) SetBounds(r.left, r.top, r.width, value);
}

bool TwkeForm::SetBounds(int left, int top, int width, int height) {
  if (FWidget == nullptr) return false;
  // X windows cannot be empty (the smallest is one pixel), and none is made
  // larger than the screens or placed beyond them: the web process keeps
  // buffers for the whole view, shown or not.
  const ScreenRect screens = ScreensOf(FWidget);
  if (FWidget != GTK_WIDGET(FWindow)) {
    // A control is placed in its parent's view: only its size is kept within
    // the screens.
    const ScreenRect sized =
        ClampToScreens({0, 0, width, height}, {0, 0, screens.width, screens.height});
    width = sized.width;
    height = sized.height;
  } else {
    const ScreenRect placed = ClampToScreens({left, top, width, height}, screens);
    left = placed.left;
    top = placed.top;
    width = placed.width;
    height = placed.height;
  }
  FRequested = {left, top, width, height};
  if (FWidget != GTK_WIDGET(FWindow)) {
    gtk_widget_set_margin_start(FWidget, left);
    gtk_widget_set_margin_top(FWidget, top);
    gtk_widget_set_size_request(FWidget, width, height);
    return true;
  }
  gtk_window_move(FWindow, left, top);
  gtk_window_resize(FWindow, width, height);
  // Until the window manager confirms, the asked-for rectangle is the answer,
  // so a page that moves its window and reads it back sees the move.
  FPendingRect = true;
  if (FPendingSource != 0) g_source_remove(FPendingSource);
  FPendingSource = g_timeout_add(kPendingGeometryMs, OnPendingTimeout, this);
  return true;
}

gboolean TwkeForm::OnPendingTimeout(gpointer self) {
  auto* form = static_cast<TwkeForm*>(self);
  form->FPendingSource = 0;
  form->FPendingRect = false;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(form->FWindow));
  if (window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(form->FWindow))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    form->FRequested = {frame.x, frame.y, frame.width, frame.height};
  }
  return G_SOURCE_REMOVE;
}

gboolean TwkeForm::OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
  auto* form = static_cast<TwkeForm*>(self);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
  const Rect actual{frame.x, frame.y, frame.width, frame.height};
  const Rect& asked = form->FRequested;
  const bool matches = actual.left == asked.left && actual.top == asked.top &&
                       actual.width == asked.width && actual.height == asked.height;
  if (!form->FPendingRect) {
    form->FRequested = actual;
  } else if (matches) {
    form->FPendingRect = false;
    if (form->FPendingSource != 0) g_source_remove(form->FPendingSource);
    form->FPendingSource = 0;
  }
  return FALSE;
}

void TwkeForm::MoveToCenter() {
  Rect r;
  if (!ReadRect(r)) return;
  GdkDisplay* display = gtk_widget_get_display(FWidget);
  GdkMonitor* monitor = nullptr;
  if (FWidget != GTK_WIDGET(FWindow)) {
    // A control is centred in its parent window.
    const int parentWidth = gtk_widget_get_allocated_width(FOverlay);
    const int parentHeight = gtk_widget_get_allocated_height(FOverlay);
    SetBounds((parentWidth - r.width) / 2, (parentHeight - r.height) / 2, r.width, r.height);
    return;
  }
  monitor = gdk_display_get_monitor_at_point(display, r.left + r.width / 2, r.top + r.height / 2);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  SetBounds(area.x + (area.width - r.width) / 2, area.y + (area.height - r.height) / 2, r.width,
            r.height);
}

}  // namespace orvex
