// The main window's start-up: the hand-over from a second start, the
// settings, and the splash that stands in front while the main page loads.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include "app/net/statistic_tools.h"
#include "app/replay/replay_watch.h"
#include "app/settings/tamblin_hos_settings.h"
#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "app/ui/splash_window.h"
#include "app/ui/tray_icon.h"
#include "app/update/update_check.h"
#include "foundation/module_directory.h"
#include "platform/base/logging.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_timers.h"

void CDuzeVuDuzazMainWindow::OnCreated() {
  // The desktop's window list and switcher show the program's icon, the
  // same as the notification area.
  if (GdkPixbuf* icon = LoadProgramIcon()) {
    if (GtkWindow* window = win::GetGtkWindow(hwnd())) gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  PublishInstance();
  // A replacement of the updater that a crash cut short is put right before
  // a check or a quit may want the updater.
  CefPostTask(TID_FILE_USER_BLOCKING,
              NewCefRunnableFunction([] { RecoverUpdaterReplacement(GetModuleDirectory()); }));
  OpenSettings();
  CreateSplash();
  StartWatching(this, GamePathSetting());
}

void CDuzeVuDuzazMainWindow::OpenSettings() {
  if (settings_) return;
  settings_ = new CTamblinHOSSettings(SettingsFilePath());
  bool first_run = false;
  if (settings_->GetFirstRun(&first_run) && first_run) {
    settings_->SetFirstRun(false);
    // The task holds the only reference: the reporter goes when it has run.
    CefPostTask(TID_NETWORK,
                NewCefRunnableMethod(new CStatisticTools(), &CStatisticTools::ReportSetup));
  }
}

void CDuzeVuDuzazMainWindow::CreateSplash() {
  if (splash_) return;
  splash_ = new CSplashWindow(this);
  if (!splash_->Create(hwnd())) {
    // Without a splash nothing would ever show the main window. The end
    // steps run on a later turn: whoever is creating this window has not
    // finished placing it yet.
    LOG(ERROR) << "The splash window could not be made";
    CefPostTask(TID_UI, NewCefRunnableMethod(splash_.get(), &CSplashWindow::EndWithoutPage));
    return;
  }
  // Centred over the owner, which is centred on the screen.
  splash_->CenterWindow(nullptr);
  splash_->ShowWindow(win::SW_SHOW);
}

void CDuzeVuDuzazMainWindow::OnPageLoadFinished(CefRefPtr<CefBrowser>, CefProcessId,
                                                CefRefPtr<CefProcessMessage>) {
  main_page_loaded_ = true;
  // A page loaded again (its web process ended) is told anew.
  SendWindowChoices(true);
  win::SetTimer(hwnd(), kWindowChoicesTimerId, kWindowChoicesCheckMs);
  if (!splash_) return;
  // After the current message has been handled.
  CefPostTask(TID_UI, NewCefRunnableMethod(splash_.get(), &CSplashWindow::NotifyMainWindowLoaded));
}

void CDuzeVuDuzazMainWindow::OnSplashBegan() { ShowWindow(win::SW_HIDE); }

void CDuzeVuDuzazMainWindow::OnSplashEnded() {
  bool show = true;
  if (settings_) settings_->GetShowWhenStart(&show);
  // The icon first: whether a notification area shows it decides where a
  // window not to be shown goes.
  AddTrayIcon();
  if (!show) {
    MinimizeWindowToTray(hwnd(), tray_icon_ && tray_icon_->Reachable());
  } else {
    ShowWindow(win::SW_SHOW);
    win::SetActiveWindow(hwnd());
    win::SetForegroundWindow(hwnd());
  }
  OnPageReady();
  CefPostDelayedTask(TID_UI, NewCefRunnableMethod(this, &CDuzeVuDuzazMainWindow::CheckAutoLogin),
                     kAutoLoginCheckDelayMs);
}

void CDuzeVuDuzazMainWindow::OnPageReady() {
  SendToPage(GetPageBrowser(), BuildConfigMessage("tb.action.notify_app_config"));
  PostUpdateCheck(false);
}
