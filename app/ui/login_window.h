// The modal web window in which the user signs in. The sign-in itself is
// its page's business; this side hands the page the remembered login,
// stores what the page asks it to remember (enciphered, in the login store
// of the settings; see login_text_cipher.h), and carries a successful
// sign-in over to its owner.
//
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "app/settings/tamblin_hos_settings.h"
#include "foundation/rc4_cipher.h"
#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/window_types.h"
#include "web/browser/ui_window.h"

class CLoginWindow : public CTamblinUIWindow {
 public:
  // What the login window needs of the window that opened it.
  class Owner : public virtual CefBase {
   public:
    // The settings that hold the login store; null when there are none.
    virtual CefRefPtr<CTamblinHOSSettings> GetSettings() const = 0;
    // The page signed the user in; `text` is what it says of the account.
    virtual void NotifyLoginSucc(const std::string& text) = 0;
  };

  static constexpr int kWidth = 371;
  static constexpr int kHeight = 386;
  static constexpr int kCaptionHeight = 29;
  static const char kPageUrl[];

  // `owner` outlives the window (DoModal returns before the owner lets it
  // go); may be null. `auto_login` is handed to the page unchanged.
  CLoginWindow(Owner* owner, bool auto_login);
  ~CLoginWindow() override;

  // Runs the window over `parent` (the active window when null) until it is
  // destroyed.
  int32_t DoModal(win::HWND parent);
  // The same window without the loop.
  bool Create(win::HWND parent);

  bool auto_login() const { return auto_login_; }

 private:
  void OnExit(CefRefPtr<CefBrowser> browser, CefProcessId source,
              CefRefPtr<CefProcessMessage> message);
  void OnLoginSucc(CefRefPtr<CefBrowser> browser, CefProcessId source,
                   CefRefPtr<CefProcessMessage> message);
  void OnRegSucc(CefRefPtr<CefBrowser> browser, CefProcessId source,
                 CefRefPtr<CefProcessMessage> message);
  void OnGetLoginInfo(CefRefPtr<CefBrowser> browser, CefProcessId source,
                      CefRefPtr<CefProcessMessage> message);
  void OnSetLoginInfo(CefRefPtr<CefBrowser> browser, CefProcessId source,
                      CefRefPtr<CefProcessMessage> message);

  Owner* owner_;
  const bool auto_login_;
  std::unique_ptr<Rc4Cipher> cipher_;
};
