#pragma once
// The wizard's main window: start page, uninstalling page with the paced
// progress bar, finished page; the checks and the worker of a removal.
#include <gtk/gtk.h>

#include <atomic>
#include <memory>

#include "uninstaller/app/core/install_record.h"
#include "uninstaller/app/ui/gtk_holders.h"

namespace orvex::uninstaller {

// The wizard's title, also that of the notices shown before it.
inline constexpr const char* kWizardTitle = "卸载Lumevo";

class MainDlg {
 public:
  // The record the program has read before showing anything.
  explicit MainDlg(InstallRecord record);
  ~MainDlg();
  MainDlg(const MainDlg&) = delete;
  MainDlg& operator=(const MainDlg&) = delete;

  // False when the layout could not be built.
  bool Create();
  GtkWindow* Window() const { return GTK_WINDOW(window_); }
  // The exit code: 1 once the window has been destroyed.
  int ExitCode() const { return exit_code_; }
  // True while the removal worker has not reported back.
  static bool WorkerRunning();

 private:
  static void OnCommand(GtkButton* button, gpointer self);
  static gboolean OnCaptionPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnCloseRequest(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void OnDestroy(GtkWidget* widget, gpointer self);
  static gboolean OnFirstPainted(GtkWidget* window, cairo_t* cr, gpointer self);
  static gboolean OnLaterWork(gpointer self);
  static gboolean OnProgressTimer(gpointer self);
  static gboolean OnWorkerDone(gpointer self);

  void InitDialog();
  // The title, tooltips and accessible names of the first page's controls.
  void GiveStartControlsWords();
  // A control of the main window's layout or of its start page, or null.
  GtkWidget* StartControl(const char* name) const;
  void BeginUninstall();
  void Finish();
  void DestroyWindow();
  void AttachPage(int page);
  // Builds a page's layout (once) and connects its controls.
  void EnsurePage(int page);
  void WireControls(GtkBuilder* builder);
  void SelectPage(int page);

  GObjectPtr<GtkBuilder> layout_;
  GObjectPtr<GtkBuilder> pages_[3];
  GtkWidget* window_ = nullptr;
  GtkWidget* tab_main_ = nullptr;
  GtkWidget* progress_bar_ = nullptr;
  GtkWidget* bk_uninstall_ = nullptr;
  GtkWidget* bk_uninstall2_ = nullptr;
  GtkWidget* bk_uninstall3_ = nullptr;
  GtkWidget* btn_close_ = nullptr;
  InstallRecord record_;
  guint later_pages_ = 0;  // the icons and the later pages, once the window is seen
  bool worker_done_ = false;
  bool progress_done_ = false;
  int progress_count_ = 0;
  guint timer_ = 0;
  int exit_code_ = 0;
};

}  // namespace orvex::uninstaller
