// The application object of the browser process (TamblinClient): the
// program's switches and schemes, and the main window, made once the web
// context is ready. The web-process half with the same name lives in
// web/renderer/client_app_renderer.h and is built into the web-process
// module instead; no program links both.
#pragma once

#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "platform/cef/browser/cef_app.h"

class client_app : public CefApp, public CefBrowserProcessHandler {
 public:
  client_app() = default;

  // CefApp
  // "--disable-gpu" for the browser process, nothing for any other.
  void OnBeforeCommandLineProcessing(const std::string& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // CefBrowserProcessHandler: makes the main window, hidden and centred.
  void OnContextInitialized() override;

  CefRefPtr<CDuzeVuDuzazMainWindow> main_window() const { return main_window_; }
  const std::vector<std::string>& cookieable_schemes() const { return cookieable_schemes_; }

 private:
  CefRefPtr<CDuzeVuDuzazMainWindow> main_window_;
  std::vector<std::string> cookieable_schemes_;

  IMPLEMENT_REFCOUNTING(client_app);
};
