// The browser process's application object before anything starts: the
// switches it adds and the schemes it registers.
#include "program/client_app_browser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/browser/cef_scheme.h"

namespace {

TEST(ClientAppBrowser, OnlyTheBrowserProcessGoesWithoutTheGpu) {
  CefRefPtr<client_app> app = new client_app();
  // Only the empty process type expects disable-gpu, checked by its first character being the
  // terminator; "renderer", "gpu-process" and "utility" each expect it absent.
  for (const char* process_type : {"", "renderer", "gpu-process", "utility"}) {
    SCOPED_TRACE(process_type);
    // A fresh command line for each type, so a switch added on one pass cannot show up on the
    // next.
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    app->OnBeforeCommandLineProcessing(process_type, command_line);
    EXPECT_EQ(*process_type == '\0', command_line->HasSwitch("disable-gpu"));
  }
}

// Records each registered scheme as its name plus one word per true flag, e.g. standard only gives
// "tbres standard".
class RecordingRegistrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const std::string& scheme_name, bool is_standard, bool is_local,
                       bool is_display_isolated) override {
    added.push_back(scheme_name + (is_standard ? " standard" : "") + (is_local ? " local" : "") +
                    (is_display_isolated ? " isolated" : ""));
    return true;
  }
  std::vector<std::string> added;

 private:
  IMPLEMENT_REFCOUNTING(RecordingRegistrar);
};

TEST(ClientAppBrowser, ThePagesSchemeIsStandardAndKeepsCookiesWithTheWebs) {
  CefRefPtr<client_app> app = new client_app();
  CefRefPtr<RecordingRegistrar> registrar = new RecordingRegistrar();
  app->OnRegisterCustomSchemes(registrar.get());
  // Exactly one registration: standard, neither local nor display-isolated.
  EXPECT_EQ(std::vector<std::string>{"tbres standard"}, registrar->added);
  // Compared as vectors, so the order must match too.
  EXPECT_EQ((std::vector<std::string>{"http", "https", "tbres"}), app->cookieable_schemes());
}

}  // namespace
