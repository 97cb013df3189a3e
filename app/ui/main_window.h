// The client's main window: the main page (replays, settings), the page
// messages it answers, the hand-over from a second start of the program,
// the start-up with its splash window, and the program's exit.
//
// Threads: everything here runs on the UI thread. Work handed to the
// file-user-blocking thread takes what it needs with it (the asking
// browser, its own reference to the settings), never the window, and its
// answer goes back to the page from the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/replay/replay_watch.h"
#include "app/settings/tamblin_hos_settings.h"
#include "app/ui/login_window.h"
#include "app/ui/menu_windows.h"
#include "app/ui/splash_window.h"
#include "app/ui/tray_icon.h"
#include "foundation/ordered_work_pool.h"
#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/ui/message_box.h"
#include "platform/win/window_types.h"
#include "web/browser/ui_window.h"

class GamePlayEnvironment;
class InstanceListener;

namespace win {
struct CopyDataRecord;
}

class CDuzeVuDuzazMainWindow : public CTamblinUIWindow,
                               public CSplashWindow::Delegate,
                               public CMenuWindow::Owner,
                               public CLoginWindow::Owner,
                               public CReplayTools::SurveillanceCallback {
 public:
  static constexpr int kWidth = 1210;
  static constexpr int kHeight = 732;
  // Replays read side by side; the page keeps as many details requests
  // open.
  static constexpr int kReplayReaders = 2;
  static const char kPageUrl[];
  // The top of the page drags the window.
  static constexpr int kCaptionHeight = 72;
  // Posted to itself by the page's menu button: the drop-down menu's place.
  static constexpr win::UINT kShowDropMenuMessage = 2053;
  // Posted to itself by the page: the login window, without and with the
  // remembered login submitted by itself.
  static constexpr win::UINT kLoginWindowMessage = 2058;
  static constexpr win::UINT kAutoLoginMessage = 2059;
  // After the splash, the page is told of a remembered login this late.
  static constexpr int kAutoLoginCheckDelayMs = 500;

  CDuzeVuDuzazMainWindow();
  ~CDuzeVuDuzazMainWindow() override;

  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override;

  // The settings, with a reference of the caller's own; null before the
  // window was created and after it ended.
  CefRefPtr<CTamblinHOSSettings> GetSettings() const override { return settings_; }

  // CLoginWindow::Owner: the main page hears of the sign-in.
  void NotifyLoginSucc(const std::string& text) override;

  // The update check, 10 ms from now on a network thread; a
  // manual one (menu command 8) also says when nothing is new.
  void PostUpdateCheck(bool manual);
  // Carries a new version's description (a new std::string) in wparam and
  // its changed files (a new UpdateFileList) in lparam; the window frees
  // both.
  static constexpr win::UINT kUpdateOfferMessage = 2054;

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

  // CMenuWindow::Owner
  win::HWND MenuCommandWindow() const override { return hwnd(); }

  // A menu command (message 2051): the command in wParam's low word; for
  // command 10 the high word 1 quits at once, 0 asks the page first.
  void OnMenuCommand(win::WPARAM wparam);
  // Opens a web address of the menus in the desktop's browser; when the
  // desktop cannot, the main page says so and names the address.
  void OpenMenuAddress(const std::string& url);
  // The notification-area icon's callback (message 2052).
  void OnTrayNotify(win::WPARAM wparam, win::LPARAM lparam);
  // Message 2053: the drop-down menu at the client point packed in wParam.
  void ShowDropMenu(win::WPARAM wparam);
  // Where the drop-down menu of the page's button (client pixels, as the
  // page gives it) opens: inside the window's client area.
  static win::POINT DropMenuPoint(const win::RECT& button);

  // What the window can do on this desktop besides closing: go to the
  // notification area (a host shows the icon) and be minimised (a window
  // manager runs). The page offers only these.
  struct WindowChoices {
    bool tray = false;
    bool minimise = false;
    bool operator==(const WindowChoices& other) const {
      return tray == other.tray && minimise == other.minimise;
    }
  };
  WindowChoices CurrentWindowChoices() const;
  // The window manager and the notification area may come and go at any
  // time; this often (the window's timer 5) the window looks again, and
  // tells the page what changed.
  static constexpr win::UINT_PTR kWindowChoicesTimerId = 5;
  static constexpr int kWindowChoicesCheckMs = 2000;
  // How long the page has to take up a close or a quit before the window
  // acts on it natively.
  static constexpr int kPageAnswerWaitMs = 1000;
  // The question the window asks itself when the page does not answer.
  const win::QuestionBox& close_question() const { return close_question_; }

  // Whether the main page has said it is loaded; the splash page may only
  // ask for that notice after it came.
  bool main_page_loaded() const { return main_page_loaded_; }
  bool exiting() const { return exiting_; }
  CefRefPtr<CSplashWindow> splash() const { return splash_; }
  CTrayIcon* tray_icon() const { return tray_icon_.get(); }
  CMainDropMenuWindow* drop_menu() const { return drop_menu_.get(); }

  // The page's own browser, for notices nobody asked for; null while the
  // window has none.
  CefRefPtr<CefBrowser> GetPageBrowser();

  // Notices that make the main page open its options and its community
  // view. ShowOptions runs on the UI thread; VisitBbs may run on any thread.
  void ShowOptions();
  void VisitBbs();

  // A registration has succeeded. The main window has nothing to do with
  // that: the login window takes the page's own notice.
  void OnRegSucc(const std::string& text);

  // Starts the game on the file-user-blocking thread and tells the page
  // whether it runs until it has ended (menu command 4).
  void StartGame();

  // On a later turn of the UI thread the window comes back (from hidden or
  // minimised: the options are shown to be seen) and the page of `browser`
  // is sent "tb.action.showOptions". Any thread.
  void PostShowOptions(CefRefPtr<CefBrowser> browser);

  // CReplayTools::SurveillanceCallback: the page hears of the new replay
  // unless it is a game against computer players. The watcher's thread.
  void OnNewReplay(const std::string& path) override;
  // CReplayTools::SurveillanceCallback: the page is told to read the
  // replay's row again ("tb.action.notifyReplayChanged"), whatever game it
  // holds: a row it does not have is no business of it. Any thread.
  void OnReplayChanged(const std::string& path) override;
  // CReplayTools::SurveillanceCallback: the page is told that the replay's
  // file is still being written ("tb.action.notifyReplayWriting"): its row
  // waits for the change notice instead of showing a part as damaged. Any
  // thread.
  void OnReplayWriting(const std::string& path) override;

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
  // Ends the replay reads under way at once: quitting must not wait for
  // a damaged replay.
  void AbandonReplayReading();
  // A second start asked for the window (record 2050); true when it acted.
  bool OnCopyData(const win::CopyDataRecord* record);
  void PublishInstance();

  // Closing (main_window_close.cc). The window manager's close (Alt+F4, a
  // close button it draws) does what the page's own close button does, per
  // the player's choice; a page that does not take it up in time is no
  // reason to keep the window: the window then asks or acts by itself.
  void OnCloseRequest();
  enum class PageAsk { kNone, kClose, kQuit };
  // Hands the close or the menu's quit to the page and waits for it to say
  // it has taken it up.
  void AskPage(PageAsk what);
  void OnPageAnswered(int serial, bool taken);
  // The page did not take up what it was handed.
  void OnPageSilent();
  void CloseNatively();
  void OnCloseQuestionAnswered(int button, bool tray, bool minimise);
  // Tells the page what the window can do, when that changed or `always`.
  void SendWindowChoices(bool always);

  // Notification area and menus (main_window_tray_menu.cc).
  void OnMinToTray(CefRefPtr<CefBrowser> browser, CefProcessId source,
                   CefRefPtr<CefProcessMessage> message);
  void OnMainWndDropMenu(CefRefPtr<CefBrowser> browser, CefProcessId source,
                         CefRefPtr<CefProcessMessage> message);
  // Once, when the splash ends.
  void AddTrayIcon();

  // The login window (main_window_login.cc).
  void OnLoginWindow(CefRefPtr<CefBrowser> browser, CefProcessId source,
                     CefRefPtr<CefProcessMessage> message);
  void OnAutoLogin(CefRefPtr<CefBrowser> browser, CefProcessId source,
                   CefRefPtr<CefProcessMessage> message);
  void RunLoginWindow(bool auto_login);
  // Tells the page to sign in by itself when a login is remembered.
  void CheckAutoLogin();
  void OnTimer(win::UINT_PTR id);

  // Settings (main_window_config_handlers.cc).
  void OnGetConfig(CefRefPtr<CefBrowser> browser, CefProcessId source,
                   CefRefPtr<CefProcessMessage> message);
  void OnApplySetting(CefRefPtr<CefBrowser> browser, CefProcessId source,
                      CefRefPtr<CefProcessMessage> message);
  // [settings text, version text, the settings file when it could not be
  // read (else empty)]; null without settings.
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
  // Update (main_window_update.cc).
  void OnQuitDoUpdate(CefRefPtr<CefBrowser> browser, CefProcessId source,
                      CefRefPtr<CefProcessMessage> message);
  void OnUpdateOffer(win::WPARAM wparam, win::LPARAM lparam);

  // Uploads and downloads (main_window_transfer_handlers.cc): the upload
  // answer goes back under the request's name, a download's replies under
  // its name, "#" and its id.
  void OnUploadUsrConfig(CefRefPtr<CefBrowser> browser, CefProcessId source,
                         CefRefPtr<CefProcessMessage> message);
  void OnUploadLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId source,
                          CefRefPtr<CefProcessMessage> message);
  void OnDownloadLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId source,
                            CefRefPtr<CefProcessMessage> message);

  // The game_path setting; "" without settings.
  std::string GamePathSetting() const;

  // Playing and the game (main_window_play_handlers.cc).
  void OnPlayReplayFileRQ(CefRefPtr<CefBrowser> browser, CefProcessId source,
                          CefRefPtr<CefProcessMessage> message);
  void OnPlayGame(CefRefPtr<CefBrowser> browser, CefProcessId source,
                  CefRefPtr<CefProcessMessage> message);
  // The x64client setting; false without settings.
  bool X64ClientSetting() const;
  // What the play requests and game polls use: the page and the settings.
  std::shared_ptr<GamePlayEnvironment> GamePlay();
  // Sends the page `name` with [path] from the UI thread. Any thread.
  void NoticeToPage(const char* name, const std::string& path);
  // Sends the page the replay list unasked (as the answer to its request),
  // then `then`.
  void SendReplayListThen(CefRefPtr<CefProcessMessage> then);

  // The window's own timers, beside the notification-area icon's 2 and 3.
  static constexpr win::UINT_PTR kPageAnswerTimerId = 4;
  PageAsk page_ask_ = PageAsk::kNone;
  int page_ask_serial_ = 0;
  win::QuestionBox close_question_;
  bool window_choices_sent_ = false;
  WindowChoices last_window_choices_;

  // Set by every exit path; a second start's request is ignored from then on.
  bool exiting_ = false;
  bool main_page_loaded_ = false;
  CefRefPtr<CTamblinHOSSettings> settings_;
  CefRefPtr<CSplashWindow> splash_;
  std::unique_ptr<InstanceListener> instance_listener_;
  // Made once when the splash ends; lives until the program ends.
  std::unique_ptr<CTrayIcon> tray_icon_;
  // Made on first use and reused; its native window comes and goes.
  CefRefPtr<CMainDropMenuWindow> drop_menu_;
  // The play requests waiting for a game started for them; shared with the
  // polls, which may outlive the window.
  std::shared_ptr<std::atomic<int>> game_start_waits_ = std::make_shared<std::atomic<int>>(0);
  // Reads the replays the page asks the details of, as many at a time as the
  // page keeps requests open, each answer going as soon as it is ready and
  // naming its file: a replay that keeps its reader busy holds back no
  // other.
  OrderedWorkPool replay_readers_{kReplayReaders, "ReplayReader"};
  // Set on quitting: the reads under way are abandoned (their workers
  // stopped), and neither answered nor remembered as unreadable.
  std::shared_ptr<std::atomic<bool>> replay_reading_abandoned_ =
      std::make_shared<std::atomic<bool>>(false);
};
