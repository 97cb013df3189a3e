#include "app/ui/login_window.h"

#include "app/net/service_hosts.h"
#include "app/settings/local_info_store.h"
#include "app/settings/login_text_cipher.h"
#include "app/ui/page_message.h"
#include "platform/cef/common/cef_values.h"
#include "platform/win/ui/window.h"
#include "platform/win/window_styles.h"
#include "web/pak/page_resource.h"

const char CLoginWindow::kPageUrl[] = "tbres:///zip/login.html";

CLoginWindow::CLoginWindow(Owner* owner, bool auto_login)
    : owner_(owner), auto_login_(auto_login), cipher_(std::make_unique<Rc4Cipher>()) {
  // The page signs in against the portal this program was built for.
  AddProgramPageResource(kServiceHostsScriptName, ServiceHostsScript(GetServiceHosts()));
  set_caption_drag(true);
  set_caption_height(kCaptionHeight);
  set_resizable(false);
  // The page sends the player's password: a portal named over plain HTTP
  // (or a page script that names another address) is sent nothing.
  set_https_only_queries(true);
  RegisterHandler("tb.action.exit", &CLoginWindow::OnExit);
  RegisterHandler("tb.action.loginSucc", &CLoginWindow::OnLoginSucc);
  RegisterHandler("tb.action.regSucc", &CLoginWindow::OnRegSucc);
  RegisterHandler("tb.action.get_login_info", &CLoginWindow::OnGetLoginInfo);
  RegisterHandler("tb.action.set_login_info", &CLoginWindow::OnSetLoginInfo);
}

CLoginWindow::~CLoginWindow() = default;

int32_t CLoginWindow::DoModal(win::HWND parent) {
  return CTamblinUIWindow::DoModal(win::RECT{0, 0, kWidth, kHeight}, kPageUrl, parent,
                                   win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX,
                                   win::WS_EX_LAYERED);
}

bool CLoginWindow::Create(win::HWND parent) {
  return CTamblinUIWindow::Create(win::RECT{0, 0, kWidth, kHeight}, kPageUrl, parent,
                                  win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX,
                                  win::WS_EX_LAYERED);
}

void CLoginWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  if (win::IsWindow(hwnd())) win::DestroyWindow(hwnd());
}

void CLoginWindow::OnLoginSucc(CefRefPtr<CefBrowser>, CefProcessId,
                               CefRefPtr<CefProcessMessage> message) {
  const std::string text = PageArgumentString(message, 0);
  if (owner_ != nullptr) owner_->NotifyLoginSucc(text);
  if (win::IsWindow(hwnd())) win::DestroyWindow(hwnd());
}

void CLoginWindow::OnRegSucc(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {}

void CLoginWindow::OnGetLoginInfo(CefRefPtr<CefBrowser> browser, CefProcessId,
                                  CefRefPtr<CefProcessMessage>) {
  std::string door;
  std::string key;
  std::string key2;
  bool check = false;
  CefRefPtr<CTamblinHOSSettings> settings = owner_ != nullptr ? owner_->GetSettings() : nullptr;
  if (settings) {
    settings->GetGuestDoor(&door);
    settings->GetGuestKey(&key);
    settings->GetGuestKey2(&key2);
    settings->GetGuestCheck(&check);
    // "Key" held the old form of the second text; it is never handed out,
    // only emptied.
    if (!key.empty()) settings->SetGuestKey(std::string());
  }
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("tb.action.get_login_info");
  CefRefPtr<CefListValue> arguments = answer->GetArgumentList();
  arguments->SetString(0, DecipherLoginText(cipher_.get(), door));
  arguments->SetString(1, DecipherLoginText(cipher_.get(), key2));
  arguments->SetBool(2, check);
  arguments->SetBool(3, auto_login_);
  // Something at the store's path that it may not use (a link, a file far
  // too large) is left alone: the page tells the player that no login can
  // be remembered or forgotten there, and where.
  arguments->SetString(4, settings && !LocalInfoFileUsable() ? LocalInfoFilePath() : "");
  SendToPage(browser ? browser : PageBrowserOf(this), answer);
}

void CLoginWindow::OnSetLoginInfo(CefRefPtr<CefBrowser> browser, CefProcessId,
                                  CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CTamblinHOSSettings> settings = owner_ != nullptr ? owner_->GetSettings() : nullptr;
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  const bool kept =
      settings &&
      settings->SetGuestLogin(EncipherLoginText(cipher_.get(), PageArgumentString(message, 0)),
                              EncipherLoginText(cipher_.get(), PageArgumentString(message, 1)),
                              arguments->GetSize() > 2 && arguments->GetBool(2));
  // The page waits for this before it lets the window go, so that a login
  // that could not be kept (a full disk) is told while it is still up.
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(message->GetName());
  answer->GetArgumentList()->SetBool(0, kept);
  SendToPage(browser ? browser : PageBrowserOf(this), answer);
}
