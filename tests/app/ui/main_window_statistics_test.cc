// The main window's statistics reports: the first run and each login reach
// the statistics host (a loopback server here) from the network threads,
// and nothing is asked when no host is named.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "app/net/service_hosts.h"
#include "app/net/statistic_tools.h"
#include "app/settings/tamblin_hos_settings.h"
#include "app/ui/main_window.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/debug_output.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/support/http_test_server.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/network_tasks_wait.h"
#include "tests/support/scoped_env_var.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::RecordedRequest;
using testing_support::RunPending;
using testing_support::ScopedEnvVar;
using testing_support::WaitForNetworkTasks;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

class TestMainWindow : public CDuzeVuDuzazMainWindow {
 public:
  using CDuzeVuDuzazMainWindow::OpenSettings;
};

bool IsFirstRun() {
  CefRefPtr<CTamblinHOSSettings> settings = new CTamblinHOSSettings(SettingsFilePath());
  bool first_run = false;
  EXPECT_TRUE(settings->GetFirstRun(&first_run));
  return first_run;
}

class MainWindowStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.SetReply("/stat.php", HttpReply::Ok("")); }
  void TearDown() override {
    RunPending();
    cef_internal::ShutdownTaskRunners();
  }

  testing_support::PrivateSettingsFolders folders_;
  HttpTestServer server_;
  CefRefPtr<TestMainWindow> window_ = new TestMainWindow();
};

TEST_F(MainWindowStatisticsTest, TheFirstRunIsReportedOnceAsASetup) {
  ScopedEnvVar host(kServiceHostOverrideVariable, "127.0.0.1:" + std::to_string(server_.port()));
  ASSERT_TRUE(IsFirstRun());
  window_->OpenSettings();
  WaitForNetworkTasks();
  ASSERT_EQ(1u, server_.request_count());
  const std::string target = server_.requests()[0].target;
  EXPECT_EQ(0u, target.rfind("/stat.php?action=6&uid=", 0)) << target;
  EXPECT_NE(std::string::npos, target.find("&version=diviresetup")) << target;
  EXPECT_FALSE(IsFirstRun());

  // The next start is not a first run any more.
  CefRefPtr<TestMainWindow> next_start = new TestMainWindow();
  next_start->OpenSettings();
  WaitForNetworkTasks();
  EXPECT_EQ(1u, server_.request_count());
}

TEST_F(MainWindowStatisticsTest, EachLoginIsReported) {
  ScopedEnvVar host(kServiceHostOverrideVariable, "127.0.0.1:" + std::to_string(server_.port()));
  window_->NotifyLoginSucc("{\"user\":\"someone\"}");
  window_->NotifyLoginSucc("{\"user\":\"someone\"}");
  WaitForNetworkTasks();
  ASSERT_EQ(2u, server_.request_count());
  for (const RecordedRequest& request : server_.requests()) {
    EXPECT_EQ(0u, request.target.rfind("/stat.php?action=5&uid=", 0)) << request.target;
    EXPECT_NE(std::string::npos, request.target.find("&version=divire")) << request.target;
  }
}

TEST_F(MainWindowStatisticsTest, TheReporterLivesUntilItsReportHasRun) {
  ScopedEnvVar host(kServiceHostOverrideVariable, "127.0.0.1:" + std::to_string(server_.port()));
  ScopedEnvVar traces(win::kDebugOutputVariable, "1");
  ::testing::internal::CaptureStderr();
  window_->NotifyLoginSucc("{}");
  WaitForNetworkTasks();
  EXPECT_EQ("CStatisticTools alloc\nCStatisticTools delloc\n",
            ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(1u, server_.request_count());
}

TEST_F(MainWindowStatisticsTest, WithoutAHostNothingIsSent) {
  ScopedEnvVar no_override(kServiceHostOverrideVariable, nullptr);
  if (!GetServiceHosts().statistics_url.empty()) {
    GTEST_SKIP() << "this build names a statistics host; a test must not reach it";
  }
  // An address without a host could never reach anyone; the reporter must
  // not even try.
  CStatisticTools reporter;
  EXPECT_FALSE(reporter.Report(5, "divire"));

  window_->OpenSettings();
  window_->NotifyLoginSucc("{}");
  WaitForNetworkTasks();
  // The first run is still used up: a later host must not count this
  // machine as new again.
  EXPECT_FALSE(IsFirstRun());
}

}  // namespace
