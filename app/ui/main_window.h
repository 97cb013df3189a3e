// The client's main window: the main page (replays, settings), the page
// messages it answers, the hand-over from a second start of the program,
// the start-up with its splash window, and the program's exit.
//
// Threads: everything here runs on the UI thread. Work handed to the
// file-user-blocking thread takes what it needs with it (the asking
// browser, its own reference to the settings), never the window, and its
// answer goes back to the page from the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/settings/tamblin_hos_settings.h"
#include "app/ui/splash_window.h"
#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/window_types.h"
#include "web/browser/ui_window.h"

class InstanceListener;

namespace win {
struct CopyDataRecord;
}

class CDuzeVuDuzazMainWindow : public CTamblinUIWindow, public CSplashWindow::Delegate {
 public:
  static constexpr int kWidth = 1210;
  static constexpr int kHeight = 732;
  static const char kPageUrl[];
  // The top of the page drags the window.
  static constexpr int kCaptionHeight = 72;

  CDuzeVuDuzazMainWindow();
  ~CDuzeVuDuzazMainWindow() override;

  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override;

  // The settings, with a reference of the caller's own; null before the
  // window was created and after it ended.
  CefRefPtr<CTamblinHOSSettings> GetSettings() const { return settings_; }

  // CSplashWindow::Delegate
  bool IsMainPageLoaded() const override { return main_page_loaded_; }
  // Hidden behind the splash.
  void OnSplashBegan() override;
  // Shown and brought to the front, unless the settings keep it hidden at
  // start; then OnPageReady.
  void OnSplashEnded() override;

  // The splash has ended (or could not run): the main page gets its
  // configuration.
  void OnPageReady();

  // Whether the main page has said it is loaded; the splash page may only
  // ask for that notice after it came.
  bool main_page_loaded() const { return main_page_loaded_; }
  bool exiting() const { return exiting_; }
  CefRefPtr<CSplashWindow> splash() const { return splash_; }

  // The page's own browser, for notices nobody asked for; null while the
  // window has none.
  CefRefPtr<CefBrowser> GetPageBrowser();

 protected:
  // The start-up work: the instance hand-over, the settings, the splash.
  void OnCreated() override;
  // Ends the hand-over and lets the settings go.
  void OnDestroyed() override;
  // Opens the settings file, unless the window already holds its settings.
  void OpenSettings();

 private:
  using Handler = void (CDuzeVuDuzazMainWindow::*)(CefRefPtr<CefBrowser> browser,
                                                   CefProcessId source,
                                                   CefRefPtr<CefProcessMessage> message);
  struct MessageEntry {
    const char* name;
    Handler handler;
  };
  static const std::vector<MessageEntry>& MessageTable();

  // Start-up and splash (main_window_startup.cc).
  void OnPageLoadFinished(CefRefPtr<CefBrowser> browser, CefProcessId source,
                          CefRefPtr<CefProcessMessage> message);
  void CreateSplash();

  // Window and program (main_window.cc).
  void OnMin(CefRefPtr<CefBrowser> browser, CefProcessId source,
             CefRefPtr<CefProcessMessage> message);
  void OnExit(CefRefPtr<CefBrowser> browser, CefProcessId source,
              CefRefPtr<CefProcessMessage> message);
  void Quit();
  // A second start asked for the window (record 2050); true when it acted.
  bool OnCopyData(const win::CopyDataRecord* record);
  void PublishInstance();

  // Settings (main_window_config_handlers.cc).
  void OnGetConfig(CefRefPtr<CefBrowser> browser, CefProcessId source,
                   CefRefPtr<CefProcessMessage> message);
  void OnApplySetting(CefRefPtr<CefBrowser> browser, CefProcessId source,
                      CefRefPtr<CefProcessMessage> message);
  // [settings text, version text]; null without settings.
  CefRefPtr<CefProcessMessage> BuildConfigMessage(const std::string& name) const;

  // Replays (main_window_replay_handlers.cc).
  void OnGetLocalVideoList(CefRefPtr<CefBrowser> browser, CefProcessId source,
                           CefRefPtr<CefProcessMessage> message);
  void OnGetReplayDetails(CefRefPtr<CefBrowser> browser, CefProcessId source,
                          CefRefPtr<CefProcessMessage> message);
  void OnRenameLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId source,
                          CefRefPtr<CefProcessMessage> message);
  void OnDeleteLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId source,
                          CefRefPtr<CefProcessMessage> message);
  void OnIsUrlAlreadyDownloaded(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message);
  // [found, text, folder]: whether the replay folder was found, the folder
  // shortened or where it was looked for (ReplayFolderNotice), its full path.
  void OnGetReplayFolder(CefRefPtr<CefBrowser> browser, CefProcessId source,
                         CefRefPtr<CefProcessMessage> message);
  // The game_path setting; "" without settings.
  std::string GamePathSetting() const;

  // Set by every exit path; a second start's request is ignored from then on.
  bool exiting_ = false;
  bool main_page_loaded_ = false;
  CefRefPtr<CTamblinHOSSettings> settings_;
  CefRefPtr<CSplashWindow> splash_;
  std::unique_ptr<InstanceListener> instance_listener_;
};
