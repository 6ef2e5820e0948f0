#include "uninstaller/app/ui/main_window.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "uninstaller/app/core/blocking_programs.h"
#include "uninstaller/app/core/desktop_user.h"
#include "uninstaller/app/core/storage_check.h"
#include "uninstaller/app/core/uninstall_worker.h"
#include "uninstaller/app/ui/feedback_page.h"
#include "uninstaller/app/ui/message_box.h"
#include "uninstaller/app/ui/removal_hooks.h"
#include "uninstaller/app/ui/resources.h"

namespace orvex::uninstaller {

namespace {

constexpr guint kProgressPeriodMs = 30;
constexpr const char* kPageLayouts[3] = {"LAYOUT:page_begin_uninstall", "LAYOUT:page_uninstalling",
                                         "LAYOUT:page_uninstall_finished"};
constexpr const char* kPageRoots[3] = {"page_begin_uninstall", "page_uninstalling",
                                       "page_uninstall_finished"};
// The window-sized backgrounds, painted from their prebuilt pictures.
constexpr std::pair<const char*, const char*> kBackgrounds[] = {
    {"bk_uninstall", "/org/orvex/uninstaller/png/bk_uninstall.argb32"},
    {"bk_uninstall2", "/org/orvex/uninstaller/png/bk_uninstall2.argb32"},
    {"bk_uninstall3", "/org/orvex/uninstaller/png/bk_uninstall3.argb32"},
};
// The first page's buttons, painted from their prebuilt strips of three
// states: converting a style's picture took a millisecond of the start.
constexpr std::pair<const char*, const char*> kPrebuiltButtons[] = {
    {"btn_close", "/org/orvex/uninstaller/png/btn_close.argb32"},
    {"untallbegin_btn", "/org/orvex/uninstaller/png/btn_uninstall_start.argb32"},
};
constexpr const char* kButtons[] = {"btn_close", "untallbegin_btn", "uninstall_finish_btn"};

// What the main window and its start page say besides their pictures, given
// once the window has been painted: a window title in anything but Latin-1
// makes Xlib load its locale tables, and a tooltip or an accessible name
// makes GTK set up those services, all of which held the first picture back.
struct ControlWords {
  const char* control;
  const char* accessibleName;
  const char* tooltip;  // or null
};
constexpr ControlWords kStartControlWords[] = {
    {"btn_close", "关闭", "关闭"},
    {"untallbegin_btn", "立即卸载", nullptr},
};

std::atomic<bool> g_worker_running{false};

}  // namespace

MainDlg::MainDlg(InstallRecord record) : record_(std::move(record)) {}

MainDlg::~MainDlg() {
  if (timer_) g_source_remove(timer_);
  if (later_pages_) g_source_remove(later_pages_);
  if (window_) gtk_widget_destroy(window_);
}

bool MainDlg::WorkerRunning() { return g_worker_running.load(); }

bool MainDlg::Create() {
  layout_ = LoadLayout("LAYOUT:XML_MAINWND");
  window_ = FindControl(layout_.get(), "mainWindow");
  if (!window_) return false;
  gtk_style_context_add_class(gtk_widget_get_style_context(window_), "uninstaller");
  for (const auto& [name, picture] : kBackgrounds)
    PaintPrebuiltPicture(FindControl(layout_.get(), name), picture);
  // Each page of tab_main holds the layout its reference names. Only the
  // start page is built before the window is first shown; the later pages
  // (their texts would make the window load its fonts) are built once it is
  // on screen, or when first selected.
  EnsurePage(0);
  AttachPage(0);
  for (const auto& [name, strip] : kPrebuiltButtons)
    PaintPrebuiltStrip(StartControl(name), strip, 3);
  WireControls(layout_.get());
  if (GtkWidget* caption = FindControl(layout_.get(), "caption")) {
    gtk_widget_add_events(caption, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(caption, "button-press-event", G_CALLBACK(OnCaptionPress), this);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnCloseRequest), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect_after(window_, "draw", G_CALLBACK(OnFirstPainted), this);
  // Should the window never be painted (hidden at once, say), a second after
  // start is soon enough.
  later_pages_ = g_timeout_add(1000, OnLaterWork, this);
  gtk_widget_set_size_request(window_, 638, 438);
  InitDialog();
  return true;
}

void MainDlg::WireControls(GtkBuilder* builder) {
  for (const char* name : kButtons) {
    if (GtkWidget* button = FindControl(builder, name)) {
      g_signal_connect(button, "clicked", G_CALLBACK(OnCommand), this);
    }
  }
  // No layout of the wizard holds the feedback page; one that did would count.
  WireFeedbackPage(builder);
}

void MainDlg::EnsurePage(int page) {
  if (pages_[page]) return;
  pages_[page] = LoadLayout(kPageLayouts[page]);
  WireControls(pages_[page].get());
  if (page == 1) progress_bar_ = FindControl(pages_[1].get(), "uninstall_progress");
}

// What the first picture does not need waits until it has been painted, so
// that it competes neither with the window manager's mapping nor with the
// painting. (A visibility event is no such sign: GTK reports the window
// unobscured as soon as it asks for the map.)
gboolean MainDlg::OnFirstPainted(GtkWidget*, cairo_t*, gpointer self) {
  auto* dlg = static_cast<MainDlg*>(self);
  if (dlg->later_pages_) g_source_remove(dlg->later_pages_);
  dlg->later_pages_ = g_idle_add(OnLaterWork, dlg);
  return FALSE;
}

gboolean MainDlg::OnLaterWork(gpointer self) {
  auto* dlg = static_cast<MainDlg*>(self);
  dlg->later_pages_ = 0;
  if (dlg->window_) {
    g_signal_handlers_disconnect_by_func(dlg->window_, reinterpret_cast<gpointer>(OnFirstPainted),
                                         dlg);
    // The window manager reads and scales the icon's 80 KB of pixels; with
    // the icon set beforehand, that held the window back.
    SetProgramIcon(dlg->Window());
    gtk_window_set_title(dlg->Window(), kWizardTitle);
    dlg->GiveStartControlsWords();
    dlg->EnsurePage(1);
    dlg->EnsurePage(2);
  }
  return G_SOURCE_REMOVE;
}

GtkWidget* MainDlg::StartControl(const char* name) const {
  GtkWidget* control = FindControl(layout_.get(), name);
  return control ? control : FindControl(pages_[0].get(), name);
}

void MainDlg::GiveStartControlsWords() {
  for (const ControlWords& words : kStartControlWords) {
    GtkWidget* control = StartControl(words.control);
    if (!control) continue;
    atk_object_set_name(gtk_widget_get_accessible(control), words.accessibleName);
    if (words.tooltip) gtk_widget_set_tooltip_text(control, words.tooltip);
  }
}

void MainDlg::InitDialog() {
  tab_main_ = FindControl(layout_.get(), "tab_main");
  bk_uninstall_ = FindControl(layout_.get(), "bk_uninstall");
  bk_uninstall2_ = FindControl(layout_.get(), "bk_uninstall2");
  bk_uninstall3_ = FindControl(layout_.get(), "bk_uninstall3");
  btn_close_ = FindControl(layout_.get(), "btn_close");
}

void MainDlg::OnCommand(GtkButton* button, gpointer self) {
  auto* dlg = static_cast<MainDlg*>(self);
  const std::string name = gtk_widget_get_name(GTK_WIDGET(button));
  if (name == "btn_close" || name == "uninstall_finish_btn" || name == "feedback_cancle_btn") {
    dlg->DestroyWindow();
  } else if (name == "untallbegin_btn") {
    // The checks run their message boxes' loops from the main loop, not
    // inside the click's own dispatch: a click that came from an
    // accessibility client is answered first, and the client can read and
    // press the boxes.
    g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<MainDlg*>(self)->BeginUninstall();
          return G_SOURCE_REMOVE;
        },
        dlg);
  } else if (name == "btn_min") {
    gtk_window_iconify(dlg->Window());
  } else if (name == "btn_max") {
    gtk_window_maximize(dlg->Window());
  } else if (name == "btn_restore") {
    gtk_window_unmaximize(dlg->Window());
  } else if (name == "feedback_ok_btn") {
    if (dlg->bk_uninstall_) gtk_widget_hide(dlg->bk_uninstall_);
    if (dlg->bk_uninstall3_) gtk_widget_show(dlg->bk_uninstall3_);
    dlg->SelectPage(0);
  }
}

gboolean MainDlg::OnCaptionPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* dlg = static_cast<MainDlg*>(self);
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  gtk_window_begin_move_drag(dlg->Window(), static_cast<gint>(event->button),
                             static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                             event->time);
  return TRUE;
}

gboolean MainDlg::OnCloseRequest(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainDlg*>(self)->DestroyWindow();
  return TRUE;
}

void MainDlg::OnDestroy(GtkWidget*, gpointer self) {
  auto* dlg = static_cast<MainDlg*>(self);
  dlg->window_ = nullptr;
  dlg->tab_main_ = dlg->progress_bar_ = dlg->btn_close_ = nullptr;
  dlg->bk_uninstall_ = dlg->bk_uninstall2_ = dlg->bk_uninstall3_ = nullptr;
  dlg->exit_code_ = 1;
  if (dlg->timer_) {
    g_source_remove(dlg->timer_);
    dlg->timer_ = 0;
  }
  gtk_main_quit();
}

void MainDlg::DestroyWindow() {
  if (window_) gtk_widget_destroy(window_);
}

void MainDlg::AttachPage(int page) {
  EnsurePage(page);
  GtkWidget* holder = FindControl(layout_.get(), ("tab" + std::to_string(page)).c_str());
  GtkWidget* content = FindControl(pages_[page].get(), kPageRoots[page]);
  if (holder && content && !gtk_widget_get_parent(content)) {
    gtk_container_add(GTK_CONTAINER(holder), content);
  }
}

void MainDlg::SelectPage(int page) {
  if (!tab_main_) return;
  AttachPage(page);
  gtk_stack_set_visible_child_name(GTK_STACK(tab_main_), ("tab" + std::to_string(page)).c_str());
}

void MainDlg::BeginUninstall() {
  if (btn_close_) gtk_widget_hide(btn_close_);
  if (bk_uninstall3_) gtk_widget_hide(bk_uninstall3_);
  if (bk_uninstall2_) gtk_widget_show(bk_uninstall2_);

  RemovalPlaces places = PlacesForUser(DesktopUserOfRoot(), record_.Scope);
  const std::vector<std::wstring> names =
      GetBlockingProcessNames(record_.InstallLocation, places.protect);
  // A box's loop may outlive the window (closed meanwhile): after each, a
  // window that is gone ends the procedure as "quit" does.
  const bool proceed = RunBlockingProgramCheck(names, [this] {
    if (!window_) return 1;
    return ShowMsgBox(Window(), "提示", "检查到程序正在运行，是否继续卸载？", 1);
  });
  if (!proceed || !window_) {
    DestroyWindow();
    return;
  }
  if (StorageNeedsWarning() &&
      (ShowMsgBox(Window(), "提示", "注意！请将所有文件提取后再卸载，\n以免出现文件不可用的情况。",
                  1) != 2 ||
       !window_)) {
    DestroyWindow();
    return;
  }

  UninstallTask task{record_.InstallLocation, record_.DisplayName, record_.Scope};
  SelectPage(1);
  timer_ = g_timeout_add(kProgressPeriodMs, OnProgressTimer, this);
  g_worker_running = true;
  // Nobody waits for the worker: a window closed meanwhile ends the program.
  std::thread([task = std::move(task), places = std::move(places), self = this] {
    try {
      RunUninstallSteps(task, places, PlatformRemovalHooks());
    } catch (...) {
      // A step that fails is ignored; the done report still follows.
    }
    g_idle_add(OnWorkerDone, self);
  }).detach();
}

gboolean MainDlg::OnProgressTimer(gpointer self) {
  auto* dlg = static_cast<MainDlg*>(self);
  bool keep = true;
  if (++dlg->progress_count_ > 99) {
    dlg->progress_count_ = 100;
    dlg->progress_done_ = true;
    dlg->timer_ = 0;
    keep = false;
  }
  if (dlg->progress_bar_) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(dlg->progress_bar_),
                                  dlg->progress_count_ / 100.0);
  }
  if (dlg->progress_done_ && dlg->worker_done_) dlg->Finish();
  return keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean MainDlg::OnWorkerDone(gpointer self) {
  g_worker_running = false;
  auto* dlg = static_cast<MainDlg*>(self);
  if (!dlg->window_) return G_SOURCE_REMOVE;
  dlg->worker_done_ = true;
  if (dlg->progress_done_) dlg->Finish();
  return G_SOURCE_REMOVE;
}

void MainDlg::Finish() {
  if (btn_close_) gtk_widget_show(btn_close_);
  SelectPage(2);
}

}  // namespace orvex::uninstaller
