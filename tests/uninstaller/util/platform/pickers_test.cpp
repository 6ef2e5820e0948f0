/*
 * Drives the blocking folder and file pickers with a timer that plays the user. Run starts the
 * timer and then calls the picker; while the dialog is open, Act finds it among the toplevel
 * windows, points it at a path and answers it. A FakeUser carries the wanted path in and the seen
 * title out.
 */
#include "uninstaller/util/paths/pickers.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "tests/uninstaller/util/platform/display_guard.h"
#include "tests/uninstaller/util/sandbox.h"

using namespace orvex::util;

namespace {

// Plays the user: waits for the chooser to appear, points it at a path and
// confirms once the chooser reports that path, or cancels.
struct FakeUser {
  std::string choose;  // empty: press cancel
  std::string seen_title;
  int ticks = 0;
  bool pointed = false;
};

GtkFileChooserDialog* FindChooser() {
  // The caller owns the list but not the windows in it, so just the list nodes are freed.
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooserDialog* found = nullptr;
  for (GList* l = windows; l; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(l->data);
    }
  }
  g_list_free(windows);
  return found;
}

gboolean Act(gpointer data) {
  auto* user = static_cast<FakeUser*>(data);
  GtkFileChooserDialog* dialog = FindChooser();
  if (!dialog) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  user->seen_title = gtk_window_get_title(GTK_WINDOW(dialog));
  if (user->choose.empty()) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  // The path is set once and then polled, since the chooser loads folders asynchronously and may
  // report the new path some ticks later.
  if (!user->pointed) {
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
      gtk_file_chooser_set_current_folder(chooser, user->choose.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, user->choose.c_str());
    }
    user->pointed = true;
  }
  gchar* current = gtk_file_chooser_get_filename(chooser);
  const bool ready = current && user->choose == current;
  g_free(current);
  // A chooser that never reports the path is cancelled, failing the test.
  if (ready || ++user->ticks > 200) {
    gtk_dialog_response(GTK_DIALOG(dialog), ready ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

class Pickers : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp, so GTK is not initialised and the test body does not run.
    REQUIRE_DISPLAY();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  std::wstring Run(std::wstring (*picker)(), FakeUser& user) {
    // The timer must exist before the blocking call. At 25 ms a tick, the limit of 200 ticks in
    // Act gives up after about 5 seconds.
    const guint source = g_timeout_add(25, Act, &user);
    std::wstring result = picker();
    // Needed if the picker returns without an answer from Act: the timer would then keep a pointer
    // to a dead FakeUser. If Act has already removed itself, removal by user data finds nothing
    // and stays quiet.
    g_source_remove_by_user_data(&user);
    (void)source;
    return result;
  }
  Sandbox sandbox_;
};

TEST_F(Pickers, FolderPickerGivesTheChosenFolderOrNothing) {
  const std::string folder = sandbox_.Folder("install here");
  FakeUser chooser{folder, {}, 0, false};
  EXPECT_EQ(Run(BrowseForFolder, chooser), Utf8ToWide(folder));
  EXPECT_EQ(chooser.seen_title, "浏览文件夹");
  FakeUser canceller;
  EXPECT_EQ(Run(BrowseForFolder, canceller), L"");
}

TEST_F(Pickers, FilePickerGivesTheChosenFileOrNothing) {
  const std::string file = sandbox_.File("data/setup.cfg");
  FakeUser chooser{file, {}, 0, false};
  EXPECT_EQ(Run(BrowseForFile, chooser), Utf8ToWide(file));
  FakeUser canceller;
  EXPECT_EQ(Run(BrowseForFile, canceller), L"");
}

}  // namespace
