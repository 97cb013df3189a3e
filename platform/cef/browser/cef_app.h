// Start-up, message loop and shut-down of the browser process.
#pragma once

#include <string>
#include <vector>

#include "platform/cef/browser/cef_scheme.h"
#include "platform/cef/common/cef_app.h"
#include "platform/cef/common/cef_base.h"

// The settings the program gives; each maps to one WebKit setting, and the
// rest have nothing to change here.
struct CefSettings {
  bool no_sandbox = false;                  // WebKit's sandbox is off here anyway
  bool command_line_args_disabled = false;  // the command line is never read
  std::string user_agent;                   // the whole user-agent string
  int log_severity = 0;
  // The remote inspector listens on 127.0.0.1 at this port (WebKit's
  // inspector protocol); 0 for none.
  int remote_debugging_port = 0;
  std::string browser_subprocess_path;  // WebKit starts its own processes
  std::string locales_dir_path;
  std::string resources_dir_path;
  // A locale pack name ("zh-CN.pak"): the pages' preferred language.
  std::string locale;
};

// The switches the application adds for the browser process. Names are
// kept without their leading dashes.
class CefCommandLine : public virtual CefBase {
 public:
  static CefRefPtr<CefCommandLine> CreateCommandLine();
  void AppendSwitch(const std::string& name);
  bool HasSwitch(const std::string& name) const;

 private:
  CefCommandLine() = default;
  std::vector<std::string> switches_;

  IMPLEMENT_REFCOUNTING(CefCommandLine);
};

// On the main thread, once: starts GTK (X11), asks the application for its
// switches and custom schemes, and makes the one ephemeral web context with
// its settings. The application's OnContextInitialized follows from the
// loop. False when GTK cannot start (no display) or when called again.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application);

// Runs the UI loop until CefQuitMessageLoop. A quit asked for before the
// loop runs ends it at once.
void CefRunMessageLoop();
// Ends the loop CefRunMessageLoop runs, never a nested (modal) one. Any
// thread.
void CefQuitMessageLoop();

// Closes the views still open, drops the tasks still waiting and stops the
// worker threads.
void CefShutdown();
