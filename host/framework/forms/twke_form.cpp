#include "host/framework/forms/twke_form.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <exception>

#include "host/core/log/log.h"
#include "host/core/text/caption_text.h"
#include "host/framework/browser/document_ready.h"
#include "host/framework/browser/file_drop.h"
#include "host/framework/browser/view_loader.h"
#include "host/framework/browser/web_app_view.h"
#include "host/framework/browser/web_context.h"
#include "host/framework/browser/web_process_recovery.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/window_icon.h"
#include "host/framework/x11/copydata_receiver.h"
#include "host/framework/x11/transparency.h"

namespace orvex {
namespace {

WebKitWebView* NewView(WebKitUserContentManager* content) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", SharedWebContext(TwkeApplication::Instance().Packages()),
      "user-content-manager", content, nullptr));
  if (IsDebugOutputOn()) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }
  ConfigureWebAppView(view);
  return view;
}

}  // namespace

TwkeForm* TwkeForm::Create(const CreateParams& params) {
  auto* form = new TwkeForm(params);  // released by OnDestroy
  form->Load(params.content);
  return form;
}

TwkeForm::TwkeForm(const CreateParams& params)
    : FwkeWindowType(params.windowType), FRightsBounds(params.rightsBounds) {
  FContent.reset(webkit_user_content_manager_new());
  ReportMainDocumentReady(FContent.get());
  FwkeWebView = NewView(FContent.get());
  TwkeForm* parent = params.windowType == WKE_WINDOW_TYPE_CONTROL
                         ? TwkeApplication::Instance().FindWnd(params.parent)
                         : nullptr;
  if (parent != nullptr && parent->FOverlay != nullptr) {
    FOverlay = parent->FOverlay;
    FWindow = parent->FWindow;
    BuildControl(params);
  } else {
    if (params.windowType == WKE_WINDOW_TYPE_CONTROL)
      OutputDebugLine("Control window without a parent window; made a popup window");
    BuildToplevel(params);
  }
  // From here the widgets call back into this object. Should a step throw,
  // the exception frees this object: its handlers are cut and its widget
  // destroyed first, and it is registered with the application only as the
  // very last step, so no list keeps a pointer to a form that never was.
  try {
    ConnectViewSignals(params.showMode);
    FRecovery = std::make_unique<WebProcessRecovery>(FwkeWebView);
    if (params.center) MoveToCenter();
    if (params.showMode == wkeswShowNormal) Show();
    TwkeApplication::Instance().AddForm(this);
  } catch (...) {
    Abandon();
    throw;
  }
}

void TwkeForm::Abandon() noexcept {
  FRecovery.reset();
  if (FReadyHandler != 0) g_signal_handler_disconnect(FContent.get(), FReadyHandler);
  FReadyHandler = 0;
  g_signal_handlers_disconnect_by_data(FwkeWebView, this);
  // A control's widget is the view in its parent's overlay; a window's is
  // the top-level window that holds the view.
  if (FWidget != nullptr) {
    g_signal_handlers_disconnect_by_data(FWidget, this);
    gtk_widget_destroy(FWidget);
    FWidget = nullptr;
  }
}

TwkeForm::~TwkeForm() {
  if (FPendingSource != 0) g_source_remove(FPendingSource);
  // The view may outlive this object for a moment, and its content manager
  // with it.
  if (FReadyHandler != 0) g_signal_handler_disconnect(FContent.get(), FReadyHandler);
}

void TwkeForm::BuildToplevel(const CreateParams& params) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  FWindow = GTK_WINDOW(window);
  FWidget = window;
  gtk_window_set_decorated(FWindow, params.decorated ? TRUE : FALSE);
  ApplyProgramIcon(FWindow);
  if (params.windowType == WKE_WINDOW_TYPE_TRANSPARENT) {
    if (x11::ScreenSupportsTransparency(window)) {
      gtk_widget_set_visual(window, gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)));
      gtk_widget_set_app_paintable(window, TRUE);
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(FwkeWebView, &clear);
    } else {
      OutputDebugLine(
          "Transparent window unavailable (no RGBA visual or no compositor); window made opaque");
    }
  }
  FOverlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(FOverlay), GTK_WIDGET(FwkeWebView));
  gtk_container_add(GTK_CONTAINER(window), FOverlay);
  gtk_widget_show_all(FOverlay);

  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyEvent), this);
  g_signal_connect(window, "key-release-event", G_CALLBACK(OnKeyEvent), this);

  SetBounds(params.left, params.top, params.width, params.height);
  // The X window exists from here on, so the handle can be given out (and
  // copy-data received) before the window is first shown.
  gtk_widget_realize(window);
  FHandle = gdk_x11_window_get_xid(gtk_widget_get_window(window));
}

void TwkeForm::BuildControl(const CreateParams& params) {
  GtkWidget* view = GTK_WIDGET(FwkeWebView);
  FWidget = view;
  gtk_widget_set_halign(view, GTK_ALIGN_START);
  gtk_widget_set_valign(view, GTK_ALIGN_START);
  gtk_overlay_add_overlay(GTK_OVERLAY(FOverlay), view);
  g_signal_connect(view, "destroy", G_CALLBACK(OnDestroy), this);
  SetBounds(params.left, params.top, params.width, params.height);
  gtk_widget_realize(view);
  GdkWindow* own = gtk_widget_get_window(view);
  // A native child window gives the control an X11 id of its own.
  if (own != nullptr && gdk_window_ensure_native(own)) FHandle = gdk_x11_window_get_xid(own);
}

void TwkeForm::ConnectViewSignals(TwkeShowMode showMode) {
  FShowOnReady = showMode == wkeswShowOnDocumentReady;
  g_signal_connect(FwkeWebView, "notify::title", G_CALLBACK(OnTitleChanged), this);
  g_signal_connect(FwkeWebView, "load-changed", G_CALLBACK(OnLoadChanged), this);
  const std::string readySignal = std::string("script-message-received::") + kDocumentReadyMessage;
  FReadyHandler =
      g_signal_connect(FContent.get(), readySignal.c_str(), G_CALLBACK(OnDocumentReady), this);
  KeepPageOnFileDrop(FwkeWebView);
}

void TwkeForm::Load(const std::string& content) {
  if (FwkeWebView != nullptr) LoadAddressInView(FwkeWebView, content);
}

void TwkeForm::LoadLocalFile(const std::string& path) {
  if (FwkeWebView != nullptr) LoadLocalFileInView(FwkeWebView, path);
}

void TwkeForm::Show() {
  if (FWidget == nullptr) return;
  if (FwkeWindowType == WKE_WINDOW_TYPE_CONTROL && FWidget == GTK_WIDGET(FwkeWebView))
    gtk_widget_show(FWidget);
  else
    gtk_window_present(FWindow);
}

void TwkeForm::Close() {
  // Destroying the widget runs OnDestroy, which unregisters and releases this
  // object; nothing may touch it afterwards.
  if (FWidget != nullptr) gtk_widget_destroy(FWidget);
}

uint64_t TwkeForm::PageId() const {
  return FwkeWebView ? webkit_web_view_get_page_id(FwkeWebView) : 0;
}

std::string TwkeForm::MainFrameUri() const {
  const char* uri = FwkeWebView ? webkit_web_view_get_uri(FwkeWebView) : nullptr;
  return uri ? uri : "";
}

std::string TwkeForm::Caption() const {
  if (FWidget != GTK_WIDGET(FWindow)) return FControlCaption;
  const char* title = gtk_window_get_title(FWindow);
  return title ? title : "";
}

void TwkeForm::SetCaption(const std::string& caption) {
  // A caption beyond what the X server takes in one request would end the
  // program through an X error; no window manager shows that much anyway.
  const std::string clamped(ClampCaption(caption));
  if (FWidget != GTK_WIDGET(FWindow)) {
    FControlCaption = clamped;
    return;
  }
  gtk_window_set_title(FWindow, clamped.c_str());
}

void TwkeForm::OnDestroy(GtkWidget*, gpointer self) {
  auto* form = static_cast<TwkeForm*>(self);
  form->FWidget = nullptr;
  TwkeApplication::Instance().RemoveForm(form);
  delete form;
}

void TwkeForm::OnTitleChanged(GObject*, GParamSpec*, gpointer self) {
  auto* form = static_cast<TwkeForm*>(self);
  try {
    const char* title = webkit_web_view_get_title(form->FwkeWebView);
    form->SetCaption(title ? title : "");
  } catch (const std::exception& e) {
    OutputDebugErrorEx("OnTitleChanged", e);
  }
}

// Show mode 2 shows the window as soon as the main document is ready (its
// DOM is loaded), not when every frame and picture has finished: a page that
// embeds a slow or absent server must still appear at once. It shows again
// after every later main document. A load that never reports ready (one that
// failed) shows the window when it finishes.
void TwkeForm::OnDocumentReady(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  static_cast<TwkeForm*>(self)->DocumentReady();
}

void TwkeForm::DocumentReady() {
  if (FReadySinceLoadStarted) return;
  FReadySinceLoadStarted = true;
  if (FShowOnReady) Show();
}

void TwkeForm::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* form = static_cast<TwkeForm*>(self);
  if (event == WEBKIT_LOAD_STARTED) form->FReadySinceLoadStarted = false;
  if (event == WEBKIT_LOAD_FINISHED && form->FShowOnReady && !form->FReadySinceLoadStarted)
    form->Show();
}

}  // namespace orvex
