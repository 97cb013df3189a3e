// TamblinClient: one instance per user. A second start hands over to the
// running one (which comes to the front) and ends with -1; the first runs
// the web windows until the last of them has closed.
#include <curl/curl.h>

#include <string>

#include "foundation/curl_driver.h"
#include "foundation/module_directory.h"
#include "foundation/single_instance.h"
#include "platform/base/logging.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/win/instance_socket.h"
#include "platform/win/last_error.h"
#include "platform/win/named_mutex.h"
#include "platform/win/ui/message_box.h"
#include "platform/win/ui/windowing.h"
#include "program/client_app_browser.h"
#include "web/browser/tamblin_schemes.h"

namespace {

constexpr char kInstanceMutexName[] = "{5F8CCCD5-CDA7-46BF-8ABC-1FEE230447D3}";
constexpr char kCurlFailureText[] = "初始化失败，请重新运行坦布客户端";
constexpr char kCurlFailureCaption[] = "提示";
constexpr int kHandedOverExitCode = -1;

CefSettings MakeSettings(const std::string& program_folder) {
  CefSettings settings;
  settings.no_sandbox = true;
  settings.command_line_args_disabled = true;
  settings.user_agent = "TamblinUI";
  settings.log_severity = 99;  // the embedding layer's own log stays off
#ifdef TAMBLIN_DEBUG_BUILD
  // The inspector lets every local user run script in the client's pages
  // (and through them reach the user's replays): for developers' builds only.
  settings.remote_debugging_port = 2288;
#endif
  settings.browser_subprocess_path = program_folder + "TamblinRender";
  settings.locales_dir_path = program_folder + "locales/";
  settings.resources_dir_path = program_folder;
  settings.locale = "zh-CN.pak";
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  CefMainArgs main_args(argc, argv);
  CefRefPtr<client_app> app = new client_app();

  const int sub_process_exit_code = CefExecuteProcess(main_args, app.get());
  if (sub_process_exit_code >= 0) return sub_process_exit_code;

  AllowWindowMessage(win::WM_COPYDATA, true);
  win::NamedMutex instance_mutex;
  if (instance_mutex.Create(kInstanceMutexName) &&
      instance_mutex.last_error() == win::ERROR_ALREADY_EXISTS) {
    if (ActivateRunningInstance()) {
      instance_mutex.Close();
      return kHandedOverExitCode;
    }
    // The running instance has no window to hand over to yet (it is still
    // starting) or did not answer: this one starts fully.
  }

  const CefSettings settings = MakeSettings(GetModuleDirectory());
  if (!CefInitialize(main_args, settings, app.get())) {
    // Without a display there is no window to show anything in.
    LOG(ERROR) << "The web windows could not be started (no display?)";
    return 1;
  }
  win::InitializeWindowing(&argc, &argv);

  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    win::MessageBox(nullptr, kCurlFailureText, kCurlFailureCaption, win::MB_OK);
  }
  tamblin_schemes::RegisterSchemeHandlers();

  CefRunMessageLoop();

  // The windows are gone; a transfer still waiting on a server would only
  // keep the program from ending. libcurl goes once no thread uses it.
  CurlDriver::StopAll();
  CefShutdown();
  curl_global_cleanup();
  instance_mutex.Close();
  return 0;
}
