// The application object each process hands to this layer, and the call
// both processes' entries make first.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_render_process_handler.h"

// Browser-process types (platform/cef/browser/): only the browser half of
// an application ever holds one.
class CefCommandLine;
class CefSchemeRegistrar;

struct CefMainArgs {
  CefMainArgs() = default;
  CefMainArgs(int argc_in, char** argv_in) : argc(argc_in), argv(argv_in) {}
  int argc = 0;
  char** argv = nullptr;
};

class CefBrowserProcessHandler : public virtual CefBase {
 public:
  // From the UI loop, once it runs after CefInitialize.
  virtual void OnContextInitialized() {}
};

class CefApp : public virtual CefBase {
 public:
  // Browser process only (the process type is empty); "disable-gpu" turns
  // WebKit's hardware acceleration off.
  virtual void OnBeforeCommandLineProcessing(const std::string& /*process_type*/,
                                             CefRefPtr<CefCommandLine> /*command_line*/) {}
  virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> /*registrar*/) {}
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// WebKit runs its web processes from its own program and loads the page
// side into them as a module; a program of ours is never one of them, so
// this always answers -1 (go on as the browser process).
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application);
