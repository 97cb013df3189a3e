// Suites of the client in this test process whose tests each make their own
// main window, with folders of their own and a stand-in portal behind every
// service, over https.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/net/service_hosts.h"
#include "app/ui/login_window.h"
#include "app/ui/main_window.h"
#include "platform/win/ui/window.h"
#include "program/client_app_browser.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/client/in_process_client.h"
#include "tests/support/http_test_server.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/test_windowing.h"

namespace client_test {

// Ends a login window that never ends by itself, so that a broken sign-in
// fails the test instead of holding it in the window's loop.
inline std::unique_ptr<testing_support::ModalWatchdog> EndLoginWindowIfStuck() {
  return std::make_unique<testing_support::ModalWatchdog>(
      "the login window never closed",
      [] {
        const win::HWND login =
            testing_support::ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight);
        if (login == nullptr) return false;
        win::DestroyWindow(login);
        return true;
      },
      std::chrono::seconds(90));
}

class OwnMainWindowTest : public ::testing::Test {
 protected:
  // The client in this test process, unless an earlier suite started it.
  // The program's own first window, when this suite started the program,
  // goes: each test makes its own.
  static void SetUpTestSuite() {
    CefRefPtr<client_app> app = StartClientProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(PumpUntil([&] { return app->main_window() != nullptr; }));
    CefRefPtr<CDuzeVuDuzazMainWindow> first = app->main_window();
    if (win::IsWindow(first->hwnd())) {
      ASSERT_TRUE(PumpUntil([&] { return first->GetPageBrowser() != nullptr; }));
      Close(first);
    }
  }

  // The program's last window closed: its loop ends, as the program's would.
  static void Close(CefRefPtr<CDuzeVuDuzazMainWindow> main) {
    if (!main) return;
    if (win::IsWindow(main->hwnd())) win::DestroyWindow(main->hwnd());
    PumpUntil([&] { return !main->GetPageBrowser(); }, std::chrono::seconds(30));
    EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  }

  // The sign-ins the portal was sent, in order.
  std::vector<testing_support::RecordedRequest> LoginRequests() const {
    std::vector<testing_support::RecordedRequest> logins;
    for (const auto& request : portal_.requests()) {
      if (request.target == "/client/login") logins.push_back(request);
    }
    return logins;
  }

  testing_support::PrivateSettingsFolders folders_;
  // Over https, with the tests' own authority: the client sends a password
  // over nothing else.
  testing_support::HttpTestServer portal_{testing_support::ServerCertificate::kTrusted};
  testing_support::ScopedEnvVar portal_var_{kServiceHostOverrideVariable,
                                            "https://" + portal_.HostAndPort()};
};

}  // namespace client_test
