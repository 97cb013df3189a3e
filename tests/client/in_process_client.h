// The client program inside a test process, as its start-up makes it: the
// page bundle and the web-process module beside the program, the pages'
// engine with the client's application object, the window layer and the
// pages' scheme. They start once a process, whichever suite asks first.
#pragma once

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/main_window.h"
#include "app/ui/splash_window.h"
#include "foundation/directory_tree.h"
#include "platform/base/path_service.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/windowing.h"
#include "platform/win/window_styles.h"
#include "program/client_app_browser.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/program_loop.h"
#include "tests/support/temp_dir.h"
#include "web/browser/tamblin_schemes.h"

namespace client_test {

// The player's account folder of replays inside the game's prefix, for the
// suites that run as the user "tester".
constexpr char kAccount[] = "Heroes of the Storm/Accounts/5544/1-Hero-1-200999/Replays/Multiplayer";

inline std::string ReplayFolder() {
  return std::string(getenv("WINEPREFIX")) + "/drive_c/users/tester/Documents/" + kAccount;
}

// A shared replay copied into the account folder under `name`; its path,
// also added to `copied` for the test to remove.
inline std::string CopySharedReplay(const std::string& shared, const std::string& name,
                                    std::vector<std::string>* copied) {
  copied->push_back(ReplayFolder() + "/" + name + ".StormReplay");
  testing_support::WriteFile(
      copied->back(), testing_support::ReadFile(testing_support::SharedReplaysDir() + "/" + shared +
                                                ".StormReplay"));
  return copied->back();
}

// The page bundle, the web-process module and the program's icon beside a
// program in `program`, unless an earlier start put them there.
inline void LinkClientFilesInto(const std::string& program) {
  for (const char* name : {"resources.pak", "render", "tamblin.png"}) {
    const std::string link = program + "/" + name;
    if (access(link.c_str(), F_OK) != 0) {
      EXPECT_EQ(0, symlink((std::string(TAMBLIN_BUILD_DIR) + "/" + name).c_str(), link.c_str()));
    }
  }
}

// The application object the program started with; null when the start
// failed (the test has failed then). Its start-up makes the first main
// window from the loop: app->main_window() is null until the loop has run.
inline CefRefPtr<client_app> StartClientProgram() {
  static CefRefPtr<client_app> app;
  if (app) return app;
  const std::string program = base::GetExecutableDirectory();
  LinkClientFilesInto(program);
  EXPECT_EQ(0u, CreateDirectoryTree(program + "/config"));
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  // GTK's folder chooser keeps its own settings; none may reach the user's.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  CefRefPtr<client_app> started = new client_app();
  CefSettings settings;
  settings.user_agent = "TamblinUI";
  settings.locale = "zh-CN.pak";
  if (!CefInitialize(CefMainArgs(), settings, started.get()) ||
      !win::InitializeWindowing(nullptr, nullptr)) {
    ADD_FAILURE() << "the client's pages did not start";
    return nullptr;
  }
  tamblin_schemes::RegisterSchemeHandlers();
  app = started;
  return app;
}

// The client program for a suite that works the account folder's replays as
// the user "tester", that folder made; null when the start failed (the test
// has failed then).
inline CefRefPtr<client_app> StartClientWithReplayFolder() {
  setenv("USER", "tester", 1);
  const uint32_t made = CreateDirectoryTree(ReplayFolder());
  EXPECT_EQ(0u, made) << "cannot make " << ReplayFolder();
  return made == 0 ? StartClientProgram() : nullptr;
}

// A main window on the main page, made as the start-up makes it.
inline CefRefPtr<CDuzeVuDuzazMainWindow> CreateMainWindow() {
  CefRefPtr<CDuzeVuDuzazMainWindow> main = new CDuzeVuDuzazMainWindow();
  const bool created =
      main->Create(win::RECT{0, 0, 1210, 732}, CDuzeVuDuzazMainWindow::kPageUrl, nullptr,
                   win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX, win::WS_EX_LAYERED);
  return created ? main : nullptr;
}

// The main window a suite's test works: the start-up's own while it is
// there, else one made as the next start makes it; null unless it came to
// show its page once its splash ended.
inline CefRefPtr<CDuzeVuDuzazMainWindow> ShownMainWindow(const CefRefPtr<client_app>& app) {
  CefRefPtr<CDuzeVuDuzazMainWindow> main = app->main_window();
  if (!main || !win::IsWindow(main->hwnd())) {
    main = CreateMainWindow();
    if (!main) return nullptr;
    main->ShowWindow(win::SW_HIDE);
  }
  const bool shown = testing_support::PumpUntil([&] {
    CefRefPtr<CSplashWindow> splash = main->splash();
    return win::IsWindowVisible(main->hwnd()) && main->GetPageBrowser() &&
           (!splash || splash->ended());
  });
  return shown ? main : nullptr;
}

// Closes the program's last window, as a user does; its loop ends.
inline void CloseLastMainWindow(const CefRefPtr<CDuzeVuDuzazMainWindow>& main) {
  if (!main || !win::IsWindow(main->hwnd())) return;
  win::DestroyWindow(main->hwnd());
  testing_support::PumpUntil([&] { return !main->GetPageBrowser(); }, std::chrono::seconds(30));
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
}

}  // namespace client_test
