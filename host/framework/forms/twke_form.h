#pragma once
// One browser window: an undecorated GtkWindow holding one WebKitWebView (or,
// for the CONTROL type, a view placed inside its parent window). It follows the
// page title, shows itself when asked or when the page is ready, and adds the
// host's window behaviour: activation reports, the time-change notice,
// bottom-most pinning, copy-data commands on the main window, the Alt+F4 rule
// and script callbacks handed over from worker threads.
//
// A form owns itself: it is released when its native window is destroyed,
// after unregistering from the application.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/core/bridge/script_callback.h"
#include "host/core/window/requested_window_state.h"
#include "host/framework/glib_holders.h"

namespace orvex {

namespace x11 {
class CopyDataReceiver;
}  // namespace x11
class WebProcessRecovery;

enum TwkeShowMode { wkeswHide = 0, wkeswShowNormal = 1, wkeswShowOnDocumentReady = 2 };
enum TwkeWindowType {
  WKE_WINDOW_TYPE_POPUP = 0,
  WKE_WINDOW_TYPE_TRANSPARENT = 1,
  WKE_WINDOW_TYPE_CONTROL = 2
};

class TwkeForm {
 public:
  struct CreateParams {
    std::string content;   // address, path or markup (see Load)
    std::string password;  // accepted, unused: the package is mounted before
    int left = 0, top = 0, width = 800, height = 600;
    bool center = false;
    unsigned long parent = 0;  // X11 id of the parent form (CONTROL type), 0 none
    int windowType = WKE_WINDOW_TYPE_POPUP;
    TwkeShowMode showMode = wkeswShowNormal;
    std::vector<std::string> rightsBounds;  // see RightsBounds
    // A title bar and borders from the window manager, as a browser's
    // popups have (window.open, target=_blank); the program's own windows
    // are frameless and draw their own.
    bool decorated = false;
  };

  // Creates, registers with the application, shows as asked and loads. The
  // returned form lives until its window is destroyed.
  static TwkeForm* Create(const CreateParams& params);

  TwkeForm(const TwkeForm&) = delete;
  TwkeForm& operator=(const TwkeForm&) = delete;

  void Load(const std::string& content);
  void LoadLocalFile(const std::string& path);
  void Show();
  void Close();
  // The page's main document is ready (parsed): shows the window in show
  // mode 2. Reported both by the page's content manager and by its bridge
  // connection, whichever comes first; the second changes nothing.
  void DocumentReady();

  unsigned long Handle() const { return FHandle; }
  int WindowType() const { return FwkeWindowType; }
  GtkWindow* Window() const { return FWindow; }
  WebKitWebView* WebView() const { return FwkeWebView; }
  uint64_t PageId() const;
  std::string MainFrameUri() const;

  // Runs script in one document of the page (0: the main frame's, while it
  // is trusted), through the bridge's channel (so it stays in order with
  // bridge calls). A document that is no longer shown gets nothing; only a
  // page not connected yet gets script another way, and only when its
  // address is trusted.
  void RunScript(const std::string& js, uint64_t document = 0);
  // RunScript that, where the page can be reached, returns only once the
  // page has run it, also when the page is not inside a call.
  void RunScriptWaited(const std::string& js, uint64_t document = 0);
  void CallNotifyer(const std::string& notifyData);
  // Runs the record's page function on the main window's page only; the
  // record is released in every case.
  static void HandleScriptCallback(std::unique_ptr<TScriptCallbackData> record);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int value);
  void SetTop(int value);
  void SetWidth(int value);
  void SetHeight(int value);
  // Moves and sizes in one step (screen pixels, outer rectangle).
  bool SetBounds(int left, int top, int width, int height);
  void MoveToCenter();

  bool BottomMost() const { return FBottomMost; }
  void SetBottomMost(bool value);
  bool HandleWindowActive() const { return FHandleWindowActive; }
  void SetHandleWindowActive(bool value);
  const std::string& NotifyReceiver() const { return FNotifyReceiver; }
  // The receiver belongs to the document that registered it: notices go
  // there only, and end with it.
  void SetNotifyReceiver(const std::string& value, uint64_t document = 0) {
    FNotifyReceiver = value;
    FNotifyDocument = document;
  }
  // Origins whose rules bound what this window's pages may use: a window
  // opened by a narrowed frame gets no more than that frame had.
  const std::vector<std::string>& RightsBounds() const { return FRightsBounds; }
  void SetRightsBounds(std::vector<std::string> bounds) { FRightsBounds = std::move(bounds); }
  bool IgnoreSystemCloseShortcuts() const { return FIgnoreSystemCloseShortcuts; }
  void SetIgnoreSystemCloseShortcuts(bool value) { FIgnoreSystemCloseShortcuts = value; }
  bool IsMainForm() const { return FIsMainForm; }
  // Minimise, maximise or restore asked of this window and not yet carried
  // out by the window manager.
  RequestedWindowState& RequestedState() { return FRequestedState; }
  // True for a window of its own; false for a CONTROL view inside another
  // form's window.
  bool IsTopLevel() const { return FWindow != nullptr && FWidget == GTK_WIDGET(FWindow); }

  // Called by the application for its first window.
  void SetMainForm();
  // Called by the application when the wall clock was changed.
  void OnSystemTimeChanged();

 private:
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };

  explicit TwkeForm(const CreateParams& params);
  ~TwkeForm();

  // Undoes a construction that failed part-way (see the constructor).
  void Abandon() noexcept;
  void BuildToplevel(const CreateParams& params);
  void BuildControl(const CreateParams& params);
  void ConnectViewSignals(TwkeShowMode showMode);
  bool ReadRect(Rect& rect) const;
  void RunScriptUnconnected(const std::string& js, uint64_t document);

  void ProcessHandleWindowActive(int activeState);
  void ProcessCopyDataCommand(uint32_t tag, const std::string& bytes);
  void ProcessInputHelperResponse(const std::string& data);
  bool AllowClose();

  static void OnDestroy(GtkWidget* widget, gpointer self);
  static void OnTitleChanged(GObject* view, GParamSpec* pspec, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnActiveChanged(GObject* window, GParamSpec* pspec, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnKeyEvent(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static void OnDocumentReady(WebKitUserContentManager* content, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean OnPendingTimeout(gpointer self);
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);

  unsigned long FHandle = 0;
  int FwkeWindowType = WKE_WINDOW_TYPE_POPUP;
  bool FIsMainForm = false;
  bool FHandleWindowActive = false;
  bool FBottomMost = false;
  bool FIgnoreSystemCloseShortcuts = false;
  bool FShowOnReady = false;
  std::string FNotifyReceiver;
  uint64_t FNotifyDocument = 0;
  std::vector<std::string> FRightsBounds;
  GtkWindow* FWindow = nullptr;   // toplevel (the parent's, for CONTROL)
  GtkWidget* FOverlay = nullptr;  // holds the view and any CONTROL views
  GtkWidget* FWidget = nullptr;   // what Close destroys
  WebKitWebView* FwkeWebView = nullptr;
  // Geometry asked for but not yet confirmed by the window manager; the
  // getters answer it so a move is seen at once, as callers expect.
  bool FPendingRect = false;
  guint FPendingSource = 0;
  Rect FRequested;
  RequestedWindowState FRequestedState;
  std::string FControlCaption;
  std::unique_ptr<x11::CopyDataReceiver> FCopyDataReceiver;
  GObjectPtr<WebKitUserContentManager> FContent;
  gulong FReadyHandler = 0;
  bool FReadySinceLoadStarted = false;
  std::unique_ptr<WebProcessRecovery> FRecovery;
};

}  // namespace orvex
