// GTK's choosers behind the page's file queries, on a real display.
#include "web/browser/query_file_dialogs.h"

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/window_styles.h"
#include "tests/platform/cef/common/fake_browser.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_windowing.h"
#include "tests/web/browser/recording_query_callback.h"

namespace {

using namespace std::chrono_literals;
using testing_support::PumpUntil;

// Walks GTK's list of toplevel windows and returns the last visible file-chooser dialog, or null
// if none is visible. A chooser that is hidden but not yet destroyed already counts as gone. Only
// the list is freed, because gtk_window_list_toplevels hands back a new list without taking
// references on the windows in it.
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
    // gtk_init_check returns false instead of aborting when there is no display, so a headless run
    // fails this fixture with a message rather than ending the test binary.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
  }

  // Opens a chooser; the test then answers it.
  GtkFileChooser* Run(tb_query_binding::FileDialogMode mode,
                      const std::vector<std::string>& accept_types,
                      CefRefPtr<RecordingQueryCallback> callback,
                      const std::string& default_path = std::string()) {
    // RunFileDialog only starts the chooser and returns. The callback wrapper carries the
    // recording callback, and the answer arrives later from the main loop, so the helper pumps the
    // loop until a chooser is visible.
    dialogs_->RunFileDialog(browser_, mode, "标题", default_path, accept_types,
                            new tb_query_binding::DialogCallback(callback.get()));
    GtkFileChooser* chooser = nullptr;
    // The assignment inside the predicate keeps the chooser the wait found. After 20 seconds
    // without one, the expectation fails and the caller gets null, which each test asserts
    // against.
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

  // The test answers its own chooser and then waits both for the query's answer and for the
  // chooser to leave the screen. This leaves no visible chooser for a later ShownChooser call to
  // pick up.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(PumpUntil([&] { return callback->count() > 0; }, 10s));
  EXPECT_TRUE(PumpUntil([] { return ShownChooser() == nullptr; }, 10s));
}

TEST_F(GtkFileDialogsTest, ACancelledOrDestroyedChooserAnswersCancelledOnce) {
  // One pass answers the chooser with a cancel response and the other destroys it outright; both
  // must end in the same single cancelled answer.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy);
    CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
    GtkFileChooser* chooser = Run(tb_query_binding::FILE_DIALOG_SAVE, {}, callback);
    ASSERT_NE(nullptr, chooser);
    EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SAVE, gtk_file_chooser_get_action(chooser));
    if (destroy) {
      // Destroying the chooser gives no dialog response at all, so this pass checks that
      // destruction by itself answers the query.
      gtk_widget_destroy(GTK_WIDGET(chooser));
    } else {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    }
    ASSERT_TRUE(PumpUntil([&] { return callback->count() > 0; }, 10s));
    // Running the work still queued before counting gives any second answer the chance to arrive,
    // so the check for exactly one answer does not pass by timing alone.
    testing_support::RunPending();
    ASSERT_EQ(1u, callback->count());
    EXPECT_FALSE(callback->answers()[0].success);
    EXPECT_EQ(0, callback->answers()[0].code);
    EXPECT_EQ("用户取消", callback->answers()[0].text);
  }
}

// Wine prefixes live in dot-folders: the folder chooser shows them.
TEST_F(GtkFileDialogsTest, TheFolderChooserOpensInAnExistingStartFolderShowingHiddenOnes) {
  // The sentinel tells "no answer yet" apart from the empty string that a cancelled folder chooser
  // gives.
  std::string chosen = "unanswered";
  dialogs_->SelectFolder(browser_, "选择目录", dir_.path(),
                         [&](const std::string& folder) { chosen = folder; });
  GtkFileChooser* chooser = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (chooser = ShownChooser()) != nullptr; }, 20s));
  EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, gtk_file_chooser_get_action(chooser));
  EXPECT_TRUE(gtk_file_chooser_get_show_hidden(chooser));
  // GTK settles the chooser's current folder after the chooser is shown, so the check polls. The
  // string it returns is newly allocated and freed on every poll, and a null current folder counts
  // as not there yet.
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
  // Cancelling answers the callback with an empty folder, which is how the caller learns that
  // nothing was chosen.
  EXPECT_EQ("", chosen);
}

// A browser whose view sits in a window of the window layer, as a page's
// browser does.
class WindowedHost : public CefBrowserHost {
 public:
  // Of this host's overrides, only GetWindowHandle returns something: the GTK window handed in.
  // The host neither references nor destroys that window, so the test keeps it alive and destroys
  // it itself.
  explicit WindowedHost(GtkWidget* window) : window_(window) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void CloseBrowser(bool) override {}
  GtkWidget* GetWindowHandle() override { return window_; }
  WebKitWebView* GetWebView() override { return nullptr; }

 private:
  GtkWidget* window_;
  IMPLEMENT_REFCOUNTING(WindowedHost);
};

class WindowedBrowser : public FakeBrowser {
 public:
  explicit WindowedBrowser(GtkWidget* window) : FakeBrowser(2), host_(new WindowedHost(window)) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }

 private:
  CefRefPtr<WindowedHost> host_;
};

// Like ShownChooser, but it collects every visible chooser so a test can check that no second one
// has opened.
std::vector<GtkFileChooser*> ShownChoosers() {
  std::vector<GtkFileChooser*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found.push_back(GTK_FILE_CHOOSER(item->data));
    }
  }
  g_list_free(windows);
  return found;
}

// Each chooser holds the window whose page asked: transient for it, that
// window disabled until the chooser is gone, and one at a time; a second
// request meanwhile is answered as cancelled. The program's other windows
// stay usable.
TEST_F(GtkFileDialogsTest, AChooserIsModalToTheAskingWindowAndOneAtATime) {
  ASSERT_TRUE(testing_support::StartTestWindowing());
  // Two bare popup windows: the one whose page asks, and another whose enabled state shows that
  // only the asking window is held.
  const win::HWND asking = win::CreateWindowEx(0, win::WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
  const win::HWND other = win::CreateWindowEx(0, win::WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
  ASSERT_NE(nullptr, asking);
  ASSERT_NE(nullptr, other);
  CefRefPtr<WindowedBrowser> page = new WindowedBrowser(GTK_WIDGET(win::GetGtkWindow(asking)));

  // Each opens a chooser and gives what reads its answer ("unanswered"
  // until there is one).
  struct Kind {
    const char* what;
    std::function<std::function<std::string()>()> open;
    std::string cancelled;
  };
  // The folder reader wraps its answer in brackets, so a cancel (an empty folder) reads "[]" and
  // differs from the "unanswered" sentinel. The shared string outlives open() because both the
  // dialog callback and the returned reader hold it.
  const Kind kinds[] = {
      {"file",
       [&] {
         CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
         dialogs_->RunFileDialog(page, tb_query_binding::FILE_DIALOG_OPEN, "标题", "", {},
                                 new tb_query_binding::DialogCallback(callback.get()));
         return std::function<std::string()>([callback] {
           return callback->count() > 0 ? callback->answers()[0].text : "unanswered";
         });
       },
       "用户取消"},
      {"folder",
       [&] {
         auto answer = std::make_shared<std::string>("unanswered");
         dialogs_->SelectFolder(page, "选择目录", dir_.path(), [answer](const std::string& folder) {
           *answer = "[" + folder + "]";
         });
         return std::function<std::string()>([answer] { return *answer; });
       },
       "[]"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::function<std::string()> first = kind.open();
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (chooser = ShownChooser()) != nullptr; }, 20s));
    EXPECT_EQ(win::GetGtkWindow(asking), gtk_window_get_transient_for(GTK_WINDOW(chooser)));
    EXPECT_FALSE(win::IsWindowEnabled(asking));
    EXPECT_TRUE(win::IsWindowEnabled(other));
    EXPECT_EQ("unanswered", first());

    // A second request arrives while the first chooser is up. After queued work runs there is
    // still one chooser, the second request already reads cancelled, and the first is still
    // waiting.
    const std::function<std::string()> second = kind.open();
    testing_support::RunPending();
    EXPECT_EQ(1u, ShownChoosers().size());
    EXPECT_EQ(kind.cancelled, second());
    EXPECT_EQ("unanswered", first());

    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(PumpUntil([] { return ShownChooser() == nullptr; }, 10s));
    // Only the cancel response answers the first request, and its end gives the asking window back
    // its input.
    EXPECT_EQ(kind.cancelled, first());
    EXPECT_TRUE(win::IsWindowEnabled(asking));
  }

  // A window that goes with its chooser up takes the chooser along, and
  // the query hears the cancel.
  std::string folder = "unanswered";
  dialogs_->SelectFolder(page, "选择目录", dir_.path(),
                         [&folder](const std::string& chosen) { folder = "[" + chosen + "]"; });
  ASSERT_TRUE(PumpUntil([] { return ShownChooser() != nullptr; }, 20s));
  win::DestroyWindow(asking);
  ASSERT_TRUE(PumpUntil([] { return ShownChooser() == nullptr; }, 10s));
  EXPECT_EQ("[]", folder);
  win::DestroyWindow(other);
}

}  // namespace
