// The splash window: the first page on screen, while the main page loads
// behind it. The hand-shake: the splash page announces itself
// ("tb.action.splashbegin"), is told when the main page has loaded
// ("tb.action.main_wnd_load_finished"), and answers when its own show is
// over ("tb.action.splashend"), which shows the main window and closes the
// splash.
//
// UI thread only.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/window_types.h"
#include "web/browser/ui_window.h"

class CDuzeVuDuzazMainWindow;

class CSplashWindow : public CTamblinUIWindow {
 public:
  static constexpr int kWidth = 431;
  static constexpr int kHeight = 190;
  static const char kPageUrl[];

  // `owner` keeps this window and outlives it, or detaches it first.
  explicit CSplashWindow(CDuzeVuDuzazMainWindow* owner);
  ~CSplashWindow() override;

  // Makes the native window (hidden, topmost, owned by `parent`) and its
  // browser on the splash page. False when the native window could not be
  // made.
  bool Create(win::HWND parent);

  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override;

  // Tells the splash page that the main page has loaded.
  void NotifyMainWindowLoaded();
  // The end of the splash: the main window comes up (unless the settings
  // keep it hidden), the main page gets its configuration, and the splash
  // closes. Also what happens when the splash cannot run at all.
  void EndSplash();
  // The splash page cannot end the splash (its window could not be made,
  // or its web process ended): the splash ends now, unless it already has.
  void EndWithoutPage();

  // The owner is going; nothing reaches it from here on.
  void DetachOwner() { owner_ = nullptr; }

  bool ended() const { return ended_; }

 protected:
  void OnCreated() override;

 private:
  void OnSplashBegin(CefRefPtr<CefBrowser> browser, CefProcessId source,
                     CefRefPtr<CefProcessMessage> message);
  void OnSplashEnd(CefRefPtr<CefBrowser> browser, CefProcessId source,
                   CefRefPtr<CefProcessMessage> message);
  void ShowOwnerPerSettings();
  void WatchPageProcess();

  // While false the window refuses to close.
  bool ended_ = false;
  CDuzeVuDuzazMainWindow* owner_;
};
