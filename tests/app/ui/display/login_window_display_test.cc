// The login window's native half with a real window on the test's X
// server: the remembered login in the login store, the hand-over of a
// sign-in to the main page, and the window's place among the main window's
// messages. The pages are played by recording browsers.
#include "app/ui/login_window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/net/service_hosts.h"
#include "app/ui/main_window.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_values.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/window_rect.h"
#include "platform/win/window_styles.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/full_disk.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_windowing.h"

namespace {

using app_ui_test::PageBrowser;

// The shown window of the login window's size.
win::HWND LoginWindowOnScreen() {
  return testing_support::ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight);
}

using testing_support::RunPending;

class LoginWindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display";
    ASSERT_TRUE(main_->Create(
        win::RECT{0, 0, CDuzeVuDuzazMainWindow::kWidth, CDuzeVuDuzazMainWindow::kHeight},
        CDuzeVuDuzazMainWindow::kPageUrl, nullptr, win::WS_POPUP, win::WS_EX_LAYERED));
    main_->GetClientHandler()->OnAfterCreated(main_page_.get());
    main_->splash()->EndWithoutPage();
    RunPending();
    main_page_->sent.clear();
  }
  void TearDown() override {
    if (login_ && win::IsWindow(login_->hwnd())) win::DestroyWindow(login_->hwnd());
    login_ = nullptr;
    if (win::IsWindow(main_->hwnd())) win::DestroyWindow(main_->hwnd());
    main_ = nullptr;
    RunPending();
    cef_internal::ShutdownTaskRunners();
  }

  void OpenLogin(bool auto_login) {
    login_ = new CLoginWindow(main_.get(), auto_login);
    ASSERT_TRUE(login_->Create(main_->hwnd()));
    login_->GetClientHandler()->OnAfterCreated(login_page_.get());
  }
  bool FromLoginPage(const std::string& name, CefRefPtr<CefListValue> arguments = nullptr) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    if (arguments) {
      for (size_t i = 0; i < arguments->GetSize(); ++i) {
        if (arguments->GetType(i) == VTYPE_BOOL) {
          message->GetArgumentList()->SetBool(i, arguments->GetBool(i));
        } else {
          message->GetArgumentList()->SetString(i, arguments->GetString(i));
        }
      }
    }
    return login_->DispatchProcessMessage(login_page_, PID_BROWSER, message);
  }
  static CefRefPtr<CefListValue> Info(const std::string& door, const std::string& key2,
                                      bool check) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetString(0, door);
    list->SetString(1, key2);
    list->SetBool(2, check);
    return list;
  }
  // The answers "set_login_info" got, in order: whether the store holds
  // what was asked for.
  std::vector<bool> StoreAnswers() const {
    std::vector<bool> answers;
    for (const CefRefPtr<CefProcessMessage>& message : login_page_->sent) {
      if (message->GetName() != "tb.action.set_login_info") continue;
      EXPECT_EQ(1u, message->GetArgumentList()->GetSize());
      answers.push_back(message->GetArgumentList()->GetBool(0));
    }
    return answers;
  }
  // The answer to "get_login_info": [door, key2, check, auto login, the
  // store's path when it cannot be used].
  CefRefPtr<CefListValue> AskLoginInfo() {
    login_page_->sent.clear();
    EXPECT_TRUE(FromLoginPage("tb.action.get_login_info"));
    if (login_page_->sent.size() != 1) return CefListValue::Create();
    EXPECT_EQ("tb.action.get_login_info", login_page_->sent[0]->GetName());
    return login_page_->sent[0]->GetArgumentList();
  }

  testing_support::ScopedEnvVar no_bus_{"DBUS_SESSION_BUS_ADDRESS", nullptr};
  testing_support::PrivateSettingsFolders folders_;
  CefRefPtr<CDuzeVuDuzazMainWindow> main_ = new CDuzeVuDuzazMainWindow();
  CefRefPtr<PageBrowser> main_page_ = new PageBrowser();
  CefRefPtr<CLoginWindow> login_;
  CefRefPtr<PageBrowser> login_page_ = new PageBrowser();
};

TEST_F(LoginWindowDisplayTest, TheRememberedLoginComesBackAndIsKeptOnlyEnciphered) {
  OpenLogin(false);
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(login_->hwnd(), &rect));
  EXPECT_EQ(CLoginWindow::kWidth, win::RectWidth(rect));
  EXPECT_EQ(CLoginWindow::kHeight, win::RectHeight(rect));
  EXPECT_EQ(CLoginWindow::kPageUrl, login_->page_url());

  ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info("玩家一号", "mi-ma-123", true)));
  EXPECT_EQ(std::vector<bool>{true}, StoreAnswers());
  CefRefPtr<CefListValue> info = AskLoginInfo();
  ASSERT_EQ(5u, info->GetSize());
  EXPECT_EQ("玩家一号", info->GetString(0));
  EXPECT_EQ("mi-ma-123", info->GetString(1));
  EXPECT_TRUE(info->GetBool(2));
  EXPECT_FALSE(info->GetBool(3));

  const std::string stored = testing_support::ReadFile(folders_.LoginStoreFile());
  EXPECT_NE(std::string::npos, stored.find("Door="));
  EXPECT_EQ(std::string::npos, stored.find("玩家一号"));
  EXPECT_EQ(std::string::npos, stored.find("mi-ma-123"));

  // The same text twice is stored the same way: the cipher starts afresh.
  ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info("玩家一号", "mi-ma-123", true)));
  EXPECT_EQ(stored, testing_support::ReadFile(folders_.LoginStoreFile()));
}

// A store that cannot be written (a full disk) is answered as such, so that
// the page can say the login was not kept; the store stays as it was.
TEST_F(LoginWindowDisplayTest, ALoginTheStoreCannotKeepIsAnsweredAsNotKept) {
  OpenLogin(false);
  ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info("玩家一号", "mi-ma-123", true)));
  const std::string stored = testing_support::ReadFile(folders_.LoginStoreFile());
  login_page_->sent.clear();
  {
    testing_support::FullDisk full;
    ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info("玩家二号", "other", true)));
    ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info("", "", false)));
  }
  EXPECT_EQ((std::vector<bool>{false, false}), StoreAnswers());
  EXPECT_EQ(stored, testing_support::ReadFile(folders_.LoginStoreFile()));
  CefRefPtr<CefListValue> info = AskLoginInfo();
  ASSERT_EQ(5u, info->GetSize());
  EXPECT_EQ("玩家一号", info->GetString(0));
  EXPECT_TRUE(info->GetBool(2));
}

TEST_F(LoginWindowDisplayTest, TextsTooLongForTheCipherAreRememberedAsEmpty) {
  OpenLogin(false);
  const std::string fits(254, 'a');
  const std::string too_long(255, 'b');
  ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info(fits, too_long, false)));
  CefRefPtr<CefListValue> info = AskLoginInfo();
  ASSERT_EQ(5u, info->GetSize());
  EXPECT_EQ(fits, info->GetString(0));
  EXPECT_EQ("", info->GetString(1));
  EXPECT_FALSE(info->GetBool(2));
}

TEST_F(LoginWindowDisplayTest, AnOldKeyIsEmptiedAndNeverSentAndTheAutoLoginFlagIsHandedBack) {
  ASSERT_TRUE(main_->GetSettings()->SetGuestKey("old-secret"));
  OpenLogin(true);
  CefRefPtr<CefListValue> info = AskLoginInfo();
  ASSERT_EQ(5u, info->GetSize());
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ("", info->GetString(i));
  EXPECT_TRUE(info->GetBool(3));
  std::string key = "unread";
  main_->GetSettings()->GetGuestKey(&key);
  EXPECT_EQ("", key);
  EXPECT_EQ(std::string::npos,
            testing_support::ReadFile(folders_.LoginStoreFile()).find("old-secret"));
}

// A login store that is a link (to a remembered login elsewhere) is left
// alone: nothing is read through it, the old key in its target is not
// "emptied" by a plain file put in the link's place, nothing is
// remembered into it, and the page hears where it is, to say so.
TEST_F(LoginWindowDisplayTest, AStoreThatIsALinkIsNamedToThePageAndLeftAlone) {
  const std::string target = folders_.program() + "/dotfiles-LocalInfo.ini";
  const std::string remembered = "[Guest]\nCheck=1\nKey=old-secret\n";
  testing_support::WriteFile(target, remembered);
  ASSERT_EQ(0, symlink(target.c_str(), folders_.LoginStoreFile().c_str()));
  OpenLogin(false);
  CefRefPtr<CefListValue> info = AskLoginInfo();
  ASSERT_EQ(5u, info->GetSize());
  EXPECT_EQ(folders_.LoginStoreFile(), info->GetString(4));
  EXPECT_FALSE(info->GetBool(2));
  ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info("玩家一号", "mi-ma-123", true)));
  ASSERT_TRUE(FromLoginPage("tb.action.set_login_info", Info("", "", false)));
  EXPECT_EQ((std::vector<bool>{false, false}), StoreAnswers());
  struct stat st;
  ASSERT_EQ(0, lstat(folders_.LoginStoreFile().c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(remembered, testing_support::ReadFile(target));

  // A plain store is named to nobody.
  ASSERT_EQ(0, unlink(folders_.LoginStoreFile().c_str()));
  info = AskLoginInfo();
  ASSERT_EQ(5u, info->GetSize());
  EXPECT_EQ("", info->GetString(4));
}

TEST_F(LoginWindowDisplayTest, ASignInReachesTheMainPageAndEndsTheWindow) {
  OpenLogin(false);
  const win::HWND hwnd = login_->hwnd();
  CefRefPtr<CefListValue> text = CefListValue::Create();
  text->SetString(0, "{\"ret\":0,\"nickname\":\"玩家一号\"}");
  ASSERT_TRUE(FromLoginPage("tb.action.loginSucc", text));
  EXPECT_FALSE(win::IsWindow(hwnd));
  ASSERT_EQ(std::vector<std::string>{"tb.action.loginSucc"}, main_page_->Names());
  EXPECT_EQ(text->GetString(0), main_page_->sent[0]->GetArgumentList()->GetString(0));

  // A registration is no sign-in: the window stays.
  OpenLogin(false);
  ASSERT_TRUE(FromLoginPage("tb.action.regSucc", text));
  EXPECT_TRUE(win::IsWindow(login_->hwnd()));
  ASSERT_TRUE(FromLoginPage("tb.action.exit"));
  EXPECT_FALSE(win::IsWindow(login_->hwnd()));
}

TEST_F(LoginWindowDisplayTest, ThePagesButtonRunsTheWindowModallyAndGivesTheMainWindowBack) {
  // Ends the login window from inside its modal loop, once it shows.
  struct Seen {
    CDuzeVuDuzazMainWindow* main;
    bool owned_by_main = false;
    bool main_was_disabled = false;
    bool ended = false;
  } seen{main_.get()};
  const guint poll = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* record = static_cast<Seen*>(data);
        const win::HWND login = LoginWindowOnScreen();
        if (login == nullptr) return G_SOURCE_CONTINUE;
        record->owned_by_main = win::GetParent(login) == record->main->hwnd();
        record->main_was_disabled = !win::IsWindowEnabled(record->main->hwnd());
        record->ended = true;
        win::DestroyWindow(login);
        return G_SOURCE_REMOVE;
      },
      &seen);
  auto watchdog = testing_support::EndWindowIfStuck(main_->hwnd(), "the login window never ended");
  ASSERT_TRUE(main_->DispatchProcessMessage(main_page_, PID_BROWSER,
                                            CefProcessMessage::Create("tb.action.login_window")));
  // The window runs from the loop, once the page's message has been taken.
  const bool ended = testing_support::PumpUntil([&] { return seen.ended; });
  if (!ended) g_source_remove(poll);
  ASSERT_TRUE(ended) << "the login window never showed";
  // Modal: owned by the main window, which takes no input meanwhile.
  EXPECT_TRUE(seen.owned_by_main);
  EXPECT_TRUE(seen.main_was_disabled);
  RunPending();
  EXPECT_TRUE(win::IsWindow(main_->hwnd()));
  EXPECT_TRUE(win::IsWindowEnabled(main_->hwnd()));
}

TEST_F(LoginWindowDisplayTest, ARememberedLoginIsOfferedToTheMainPageAfterTheSplash) {
  testing_support::ScopedEnvVar portal(kServiceHostOverrideVariable, "127.0.0.1:9");
  // The check after the splash found nothing remembered.
  testing_support::PumpUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_TRUE(main_page_->sent.empty());

  ASSERT_TRUE(main_->GetSettings()->SetGuestCheck(true));
  main_->OnSplashEnded();
  main_page_->WaitForMessages(2);
  ASSERT_EQ((std::vector<std::string>{"tb.action.notify_app_config", "tb.action.need_auto_login"}),
            main_page_->Names());
  EXPECT_TRUE(main_page_->sent[1]->GetArgumentList()->GetBool(0));
}

// A build without a sign-in service offers no remembered login: the login
// window could only say that it cannot sign in.
TEST_F(LoginWindowDisplayTest, ABuildWithoutASignInServiceOffersNoRememberedLogin) {
  testing_support::ScopedEnvVar no_override(kServiceHostOverrideVariable, nullptr);
  if (GetServiceHosts().sign_in_service_configured()) {
    GTEST_SKIP() << "this build names a portal";
  }
  ASSERT_TRUE(main_->GetSettings()->SetGuestCheck(true));
  main_->OnSplashEnded();
  main_page_->WaitForMessages(1);
  // Past the moment the remembered login would have been offered.
  testing_support::PumpUntil([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(std::vector<std::string>{"tb.action.notify_app_config"}, main_page_->Names());
}

}  // namespace
