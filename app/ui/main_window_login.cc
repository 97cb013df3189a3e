// The main window's side of signing in: opening the login window, the
// remembered login offered after start-up, and the sign-in reaching the
// main page.
#include "app/net/service_hosts.h"
#include "app/net/statistic_tools.h"
#include "app/ui/login_window.h"
#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_values.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_messaging.h"

void CDuzeVuDuzazMainWindow::OnLoginWindow(CefRefPtr<CefBrowser>, CefProcessId,
                                           CefRefPtr<CefProcessMessage>) {
  win::PostMessage(hwnd(), kLoginWindowMessage, 0, 0);
}

void CDuzeVuDuzazMainWindow::OnAutoLogin(CefRefPtr<CefBrowser>, CefProcessId,
                                         CefRefPtr<CefProcessMessage>) {
  win::PostMessage(hwnd(), kAutoLoginMessage, 0, 0);
}

void CDuzeVuDuzazMainWindow::RunLoginWindow(bool auto_login) {
  CefRefPtr<CLoginWindow> login = new CLoginWindow(this, auto_login);
  login->DoModal(auto_login ? win::GetActiveWindow() : hwnd());
}

void CDuzeVuDuzazMainWindow::NotifyLoginSucc(const std::string& text) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.loginSucc");
  message->GetArgumentList()->SetString(0, text);
  SendToPage(GetPageBrowser(), message);
  CefPostTask(TID_NETWORK,
              NewCefRunnableMethod(new CStatisticTools(), &CStatisticTools::ReportLogin));
}

void CDuzeVuDuzazMainWindow::CheckAutoLogin() {
  // A build without a sign-in service cannot sign the remembered login in:
  // a login window offered at every start would only say so. The login is
  // kept, and can still be let go from the login window.
  if (!GetServiceHosts().sign_in_service_configured()) return;
  bool check = false;
  if (!settings_ || !settings_->GetGuestCheck(&check) || !check) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.need_auto_login");
  message->GetArgumentList()->SetBool(0, true);
  SendToPage(GetPageBrowser(), message);
}
