// The splash window: the first page on screen, while the main page loads
// behind it. The hand-shake: the splash page announces itself
// ("tb.action.splashbegin"), is told when the main page has loaded
// ("tb.action.main_wnd_load_finished"), and answers when its own show is
// over ("tb.action.splashend"), which hands over to the window it stands
// in front of and closes the splash.
//
// UI thread only.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/window_types.h"
#include "web/browser/ui_window.h"

class CSplashWindow : public CTamblinUIWindow {
 public:
  // What the splash needs of the window it stands in front of (the main
  // window).
  class Delegate : public virtual CefBase {
   public:
    // Whether the owner's page has said it is loaded.
    virtual bool IsMainPageLoaded() const = 0;
    // The splash page is up: the owner keeps out of sight behind it.
    virtual void OnSplashBegan() = 0;
    // The splash is over, or could not run: the owner comes up as its
    // settings say, and its page gets its configuration.
    virtual void OnSplashEnded() = 0;
  };

  static constexpr int kWidth = 431;
  static constexpr int kHeight = 190;
  static const char kPageUrl[];

  // `owner` keeps this window and outlives it, or detaches it first.
  explicit CSplashWindow(Delegate* owner);
  ~CSplashWindow() override;

  // Makes the native window (hidden, topmost, owned by `parent`) and its
  // browser on the splash page. False when the native window could not be
  // made.
  bool Create(win::HWND parent);

  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override;

  // Tells the splash page that the main page has loaded.
  void NotifyMainWindowLoaded();
  // The end of the splash: the owner hears of it, and the splash closes.
  // Also what happens when the splash cannot run at all.
  void EndSplash();
  // The splash page cannot end the splash (its window could not be made,
  // or its web process ended): the splash ends now, unless it already has.
  void EndWithoutPage();

  // The owner is going; nothing reaches it from here on.
  void DetachOwner() { owner_ = nullptr; }

  bool ended() const { return ended_; }

  // The splash page's web process ended: that page can no longer end the
  // splash.
  void OnPageProcessEnded() override;

 private:
  void OnSplashBegin(CefRefPtr<CefBrowser> browser, CefProcessId source,
                     CefRefPtr<CefProcessMessage> message);
  void OnSplashEnd(CefRefPtr<CefBrowser> browser, CefProcessId source,
                   CefRefPtr<CefProcessMessage> message);

  // While false the window refuses to close.
  bool ended_ = false;
  Delegate* owner_;
};
