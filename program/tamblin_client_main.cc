// TamblinClient: one instance per user. A second start hands over to the
// running one (which comes to the front) and ends with -1; one that can
// neither hand over nor hold the instance lock says so and ends with 2; the
// first runs the web windows until the last of them has closed.
#include <curl/curl.h>

#include <string>

#include "app/replay/parse_work_folder.h"
#include "app/replay/user_temp_folder.h"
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
constexpr char kNoticeCaption[] = "提示";
constexpr int kHandedOverExitCode = -1;
constexpr int kNotStartedExitCode = 2;
constexpr char kNoHandOverText[] =
    "坦布客户端已经在运行，但没有回应。请等它启动完成，或先关闭它，再重新运行。";
constexpr char kNoLockText[] =
    "无法确认坦布客户端是否已经在运行：找不到只属于当前用户的运行目录"
    "（XDG_RUNTIME_DIR、临时目录中的 tamblin-<uid> 或配置目录中的 Tamblin）。"
    "请检查这些目录的所有者和权限后再运行。";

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
  const bool have_lock = instance_mutex.Create(kInstanceMutexName);
  if (!have_lock || !instance_mutex.owned()) {
    // A running instance still starting publishes its window a moment
    // later: it is given the hand-over's time to.
    if (HandOverToRunningInstance(kActivateInstanceTimeoutMs)) {
      instance_mutex.Close();
      return kHandedOverExitCode;
    }
    // Starting anyway could make a second instance of the user's: the two
    // would write the same settings and lists.
    const char* text = have_lock ? kNoHandOverText : kNoLockText;
    LOG(ERROR) << text;
    if (win::InitializeWindowing(&argc, &argv)) {
      win::MessageBox(nullptr, text, kNoticeCaption, win::MB_OK);
    }
    return kNotStartedExitCode;
  }

  // Work folders of reads that an earlier run could not end (it was
  // killed, or the machine stopped) would stay for good otherwise; those of
  // reads still running in another program are held, and stay.
  RemoveLeftParseWorkFolders(GetUserTempFolder());

  const CefSettings settings = MakeSettings(GetModuleDirectory());
  if (!CefInitialize(main_args, settings, app.get())) {
    // Without a display there is no window to show anything in.
    LOG(ERROR) << "The web windows could not be started (no display?)";
    return 1;
  }
  win::InitializeWindowing(&argc, &argv);

  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    win::MessageBox(nullptr, kCurlFailureText, kNoticeCaption, win::MB_OK);
  }
  tamblin_schemes::RegisterSchemeHandlers();

  CefRunMessageLoop();

  // The reads abandoned on quitting may still be in their workers: their
  // copies go now, before the program ends under them.
  RemoveParseWorkFoldersInUse();

  // The windows are gone; a transfer still waiting on a server would only
  // keep the program from ending. libcurl goes once no thread uses it.
  CurlDriver::StopAll();
  CefShutdown();
  curl_global_cleanup();
  instance_mutex.Close();
  return 0;
}
