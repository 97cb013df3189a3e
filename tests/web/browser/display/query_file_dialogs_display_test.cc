// GTK's choosers behind the page's file queries, on a real display.
#include "web/browser/query_file_dialogs.h"

#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/cef/common/fake_browser.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/web/browser/recording_query_callback.h"

namespace {

using namespace std::chrono_literals;
using testing_support::PumpUntil;

GtkFileChooser* ShownChooser() {
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_FILE_CHOOSER(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

class GtkFileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The choosers keep their own settings; none of them may reach the user's.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
  }

  // Opens a chooser; the test then answers it.
  GtkFileChooser* Run(tb_query_binding::FileDialogMode mode,
                      const std::vector<std::string>& accept_types,
                      CefRefPtr<RecordingQueryCallback> callback,
                      const std::string& default_path = std::string()) {
    dialogs_->RunFileDialog(browser_, mode, "标题", default_path, accept_types,
                            new tb_query_binding::DialogCallback(callback.get()));
    GtkFileChooser* chooser = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (chooser = ShownChooser()) != nullptr; }, 20s));
    return chooser;
  }

  std::unique_ptr<tb_query_binding::FileDialogs> dialogs_ =
      tb_query_binding::CreateGtkFileDialogs();
  CefRefPtr<FakeBrowser> browser_ = new FakeBrowser(1);
  testing_support::TempDir dir_;
};

TEST_F(GtkFileDialogsTest, AcceptTypesMakeOneFilter) {
  CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
  GtkFileChooser* chooser =
      Run(tb_query_binding::FILE_DIALOG_OPEN_MULTIPLE, {"text/*", "", ".log", ".patch"}, callback);
  ASSERT_NE(nullptr, chooser);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  EXPECT_EQ(1u, g_slist_length(filters));
  g_slist_free(filters);
  ASSERT_NE(nullptr, gtk_file_chooser_get_filter(chooser));
  EXPECT_STREQ("text/*, .log, .patch",
               gtk_file_filter_get_name(gtk_file_chooser_get_filter(chooser)));

  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(PumpUntil([&] { return callback->count() > 0; }, 10s));
  EXPECT_TRUE(PumpUntil([] { return ShownChooser() == nullptr; }, 10s));
}

TEST_F(GtkFileDialogsTest, ACancelledOrDestroyedChooserAnswersCancelledOnce) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy);
    CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
    GtkFileChooser* chooser = Run(tb_query_binding::FILE_DIALOG_SAVE, {}, callback);
    ASSERT_NE(nullptr, chooser);
    EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SAVE, gtk_file_chooser_get_action(chooser));
    if (destroy) {
      gtk_widget_destroy(GTK_WIDGET(chooser));
    } else {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    }
    ASSERT_TRUE(PumpUntil([&] { return callback->count() > 0; }, 10s));
    testing_support::RunPending();
    ASSERT_EQ(1u, callback->count());
    EXPECT_FALSE(callback->answers()[0].success);
    EXPECT_EQ(0, callback->answers()[0].code);
    EXPECT_EQ("用户取消", callback->answers()[0].text);
  }
}

// Wine prefixes live in dot-folders: the folder chooser shows them.
TEST_F(GtkFileDialogsTest, TheFolderChooserOpensInAnExistingStartFolderShowingHiddenOnes) {
  std::string chosen = "unanswered";
  dialogs_->SelectFolder(browser_, "选择目录", dir_.path(),
                         [&](const std::string& folder) { chosen = folder; });
  GtkFileChooser* chooser = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (chooser = ShownChooser()) != nullptr; }, 20s));
  EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, gtk_file_chooser_get_action(chooser));
  EXPECT_TRUE(gtk_file_chooser_get_show_hidden(chooser));
  ASSERT_TRUE(PumpUntil(
      [&] {
        gchar* current = gtk_file_chooser_get_current_folder(chooser);
        const bool there = current != nullptr && dir_.path() == current;
        g_free(current);
        return there;
      },
      20s));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(PumpUntil([&] { return chosen != "unanswered"; }, 10s));
  EXPECT_EQ("", chosen);
}

}  // namespace
