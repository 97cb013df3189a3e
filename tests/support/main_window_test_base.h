// The main window on the test's X server, made as the program makes it,
// with the settings in folders of the test's own; whatever the window left
// on the loop is run and the task runners are ended after each test.
#pragma once

#include <gtest/gtest.h>

#include "app/ui/main_window.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/ui/window.h"
#include "platform/win/window_styles.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/test_windowing.h"

namespace testing_support {

// With the program's size, page and styles; the window makes its splash.
inline bool CreateMainWindowAsTheProgramDoes(CDuzeVuDuzazMainWindow* window) {
  return window->Create(
      win::RECT{0, 0, CDuzeVuDuzazMainWindow::kWidth, CDuzeVuDuzazMainWindow::kHeight},
      CDuzeVuDuzazMainWindow::kPageUrl, nullptr,
      win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX, win::WS_EX_LAYERED);
}

// `Window` is the main window or a test's subclass of it.
template <typename Window = CDuzeVuDuzazMainWindow>
class MainWindowTestBase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartTestWindowing()) << "no X display"; }

  void TearDown() override {
    if (window_ && win::IsWindow(window_->hwnd())) win::DestroyWindow(window_->hwnd());
    window_ = nullptr;
    RunPending();
    cef_internal::ShutdownTaskRunners();
  }

  bool CreateWindowAsTheProgramDoes() { return CreateMainWindowAsTheProgramDoes(window_.get()); }

  PrivateSettingsFolders folders_;
  CefRefPtr<Window> window_ = new Window();
};

}  // namespace testing_support
