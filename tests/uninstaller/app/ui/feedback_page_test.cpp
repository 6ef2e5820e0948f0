// The feedback page's word counter on the real layout from the resources.
#include "uninstaller/app/ui/feedback_page.h"

#include <gtest/gtest.h>

#include <string>

#include "uninstaller/app/ui/resources.h"
#include "wizard_resources_test.h"

namespace orvex::uninstaller {
namespace {

using FeedbackPageTest = WizardResourcesTest;

// Loads the real feedback layout, connects the counter with WireFeedbackPage and then changes the
// text buffer as a user would. Each change runs the connected handler before the GTK call returns,
// so the kept text and the label can be read straight afterwards. The wiring must come before the
// first change, and it reports false for a layout that has no feedback box.
TEST_F(FeedbackPageTest, TheCounterCountsAndTheTextStopsAtFifty) {
  GObjectPtr<GtkBuilder> page = LoadLayout("LAYOUT:page_uninstall_feedback");
  ASSERT_TRUE(page);
  ASSERT_TRUE(WireFeedbackPage(page.get()));
  GtkWidget* edit = FindControl(page.get(), "edit_feedback");
  GtkWidget* counter = FindControl(page.get(), "txt_wordcount");
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(edit));
  auto text = [&] {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // GTK returns a newly allocated copy, which is put into a std::string and then freed.
    gchar* chars = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string out = chars;
    g_free(chars);
    return out;
  };
  // Each 问 takes three bytes in UTF-8, so this grows to 150 bytes and the cut at 49 * 3 in the
  // cases below falls between two characters.
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "问";  // characters, not bytes
  struct Case {
    std::string typed, kept, shown;
    bool enabled;
  } cases[] = {
      {"abc", "abc", "3", true},   {fifty.substr(0, 49 * 3), fifty.substr(0, 49 * 3), "49", true},
      {fifty, fifty, "50", false}, {fifty + "多余的字", fifty, "50", false},
      {"", "", "0", true},
  };
  // The cases share one page, so the empty text after two full ones also shows that the label
  // becomes sensitive again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gtk_text_buffer_set_text(buffer, c.typed.c_str(), -1);
    EXPECT_EQ(text(), c.kept);
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(counter)), c.shown);
    EXPECT_EQ(gtk_widget_get_sensitive(counter), c.enabled);
  }
  // Typed at the end, one more character is taken back at once.
  gtk_text_buffer_set_text(buffer, fifty.c_str(), -1);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  // The buffer briefly holds 51 characters; the handler cuts it back to 50 within this call.
  gtk_text_buffer_insert(buffer, &end, "x", -1);
  EXPECT_EQ(text(), fifty);
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(counter)), std::string("50"));
}

TEST_F(FeedbackPageTest, ALayoutWithoutTheFeedbackBoxIsLeftAlone) {
  for (const char* reference : {"LAYOUT:XML_MAINWND", "LAYOUT:page_begin_uninstall",
                                "LAYOUT:page_uninstalling", "LAYOUT:page_uninstall_finished"}) {
    SCOPED_TRACE(reference);
    GObjectPtr<GtkBuilder> layout = LoadLayout(reference);
    ASSERT_TRUE(layout);
    EXPECT_FALSE(WireFeedbackPage(layout.get()));
  }
}

}  // namespace
}  // namespace orvex::uninstaller
