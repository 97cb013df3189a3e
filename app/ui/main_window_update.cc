// The update check as the main window runs it: after the splash and on the
// menu's command, the offer of a new version to the page (message 2054),
// and the hand-over to the updater when the page asks to quit and update.
#include <memory>
#include <string>

#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "app/net/service_hosts.h"
#include "app/update/update_check.h"
#include "foundation/module_directory.h"
#include "foundation/process_util.h"
#include "platform/base/logging.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_messaging.h"

namespace {

constexpr int64_t kUpdateCheckDelayMs = 10;
constexpr char kNoUpdateServiceScript[] = "alert('此版本没有提供更新服务，无法检查更新。');";

// Runs each script in the page's main frame on the UI thread; the browser's
// last reference goes there too.
std::function<void(const std::string&)> PageScriptRunner(CefRefPtr<CefBrowser> browser) {
  return [browser](const std::string& script) {
    CefPostTask(TID_UI, NewCefRunnableFunction(
                            [](CefRefPtr<CefBrowser> page, const std::string& code) {
                              CefRefPtr<CefFrame> frame = page ? page->GetMainFrame() : nullptr;
                              if (frame) frame->ExecuteJavaScript(code, std::string(), 0);
                            },
                            browser, script));
  };
}

}  // namespace

void CDuzeVuDuzazMainWindow::PostUpdateCheck(bool manual) {
  const ServiceHosts hosts = GetServiceHosts();
  if (!hosts.update_service_configured()) {
    // A build without update hosts asks nobody; a player who asked is told
    // why nothing happens.
    if (manual) PageScriptRunner(GetPageBrowser())(kNoUpdateServiceScript);
    return;
  }
  // The check takes what it needs, never the window: it may outlive it.
  const win::HWND window = hwnd();
  CefRefPtr<CTamblinHOSSettings> settings = settings_;
  auto run_script = PageScriptRunner(GetPageBrowser());
  auto check = [manual, window, settings, run_script, hosts]() {
    UpdateService service;
    service.portal_url = hosts.update_portal_url;
    service.update_url = hosts.update_url;
    service.program_folder = GetModuleDirectory();
    UpdateCheckHooks hooks;
    hooks.alert = run_script;
    hooks.check_when_start = [settings] {
      bool check_when_start = true;
      if (settings) settings->GetCheckUpdateWhenStart(&check_when_start);
      return check_when_start;
    };
    hooks.offer = [window](const std::string& description, const UpdateFileList& files) {
      auto* text = new std::string(description);
      auto* list = new UpdateFileList(files);
      return win::PostMessage(window, kUpdateOfferMessage, reinterpret_cast<win::WPARAM>(text),
                              reinterpret_cast<win::LPARAM>(list), [text, list] {
                                delete text;
                                delete list;
                              });
    };
    ::CheckUpdate(manual, service, hooks);
  };
  CefPostDelayedTask(TID_NETWORK, NewCefRunnableFunction(check), kUpdateCheckDelayMs);
}

void CDuzeVuDuzazMainWindow::OnUpdateOffer(win::WPARAM wparam, win::LPARAM lparam) {
  std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(wparam));
  std::unique_ptr<UpdateFileList> files(reinterpret_cast<UpdateFileList*>(lparam));
  CefRefPtr<CefProcessMessage> notice = CefProcessMessage::Create("tb.action.show_update_wnd");
  notice->GetArgumentList()->SetString(0, text ? *text : std::string());
  SendToPage(GetPageBrowser(), notice);
}

void CDuzeVuDuzazMainWindow::OnQuitDoUpdate(CefRefPtr<CefBrowser>, CefProcessId,
                                            CefRefPtr<CefProcessMessage>) {
  // The updater replaces the files the client holds open, so the client
  // ends whether or not it could be started.
  const std::string updater = GetModuleDirectory() + kUpdaterProgramName;
  if (!RunProgram(updater, std::string(), 0, false)) {
    LOG(WARNING) << "The updater could not be started: " << updater;
  }
  Quit();
}
