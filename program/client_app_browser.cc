#include "program/client_app_browser.h"

#include "platform/base/logging.h"
#include "platform/win/show_command.h"
#include "platform/win/window_styles.h"
#include "web/browser/tamblin_schemes.h"

namespace {

constexpr char kMainPage[] = "tbres:///zip/index.html";
constexpr win::RECT kMainWindowRect = {0, 0, 1210, 732};

}  // namespace

void client_app::OnBeforeCommandLineProcessing(const std::string& process_type,
                                               CefRefPtr<CefCommandLine> command_line) {
  if (process_type.empty()) command_line->AppendSwitch("--disable-gpu");
}

void client_app::OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {
  cookieable_schemes_.push_back("http");
  cookieable_schemes_.push_back("https");
  tamblin_schemes::RegisterCustomSchemes(registrar, cookieable_schemes_);
  // WebKit keeps no cookies for a custom scheme whatever the list says;
  // the pages keep their state in local storage instead.
}

void client_app::OnContextInitialized() {
  main_window_ = new CDuzeVuDuzazMainWindow();
  if (!main_window_->Create(kMainWindowRect, kMainPage, nullptr,
                            win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX,
                            win::WS_EX_LAYERED)) {
    LOG(ERROR) << "The main window could not be created";
    return;
  }
  main_window_->CenterWindow(nullptr);
  // Hidden until the start-up hand-shake with the splash shows it.
  main_window_->ShowWindow(win::SW_HIDE);
}
