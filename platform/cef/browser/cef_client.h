// What a browser's client hears from the browser process. The call-backs
// WebKit offers directly (dialogs, menus, pop-up and download decisions,
// load errors, titles) are taken from the view's own signals by the client
// itself (CefBrowserHost::GetWebView); these are the ones this layer drives.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/cef/common/cef_request.h"
#include "platform/cef/browser/cef_resource_handler.h"

class CefLifeSpanHandler : public virtual CefBase {
 public:
  // Inside CreateBrowserSync, before it returns and before loading starts.
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> /*browser*/) {}
  // Asked by CloseBrowser; true when the client closes the view itself.
  virtual bool DoClose(CefRefPtr<CefBrowser> /*browser*/) { return false; }
  // From the UI loop once the view is gone (closed, or destroyed with its
  // window); the last call the client gets for the browser.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> /*browser*/) {}
};

enum TerminationStatus {
  TS_ABNORMAL_TERMINATION,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
};

class CefRequestHandler : public virtual CefBase {
 public:
  // Every request of a registered custom scheme; on the IO thread. None:
  // the scheme's handler factories are asked next.
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> /*browser*/,
                                                           CefRefPtr<CefFrame> /*frame*/,
                                                           CefRefPtr<CefRequest> /*request*/) {
    return nullptr;
  }
  // The page's web process ended; on the UI thread.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> /*browser*/,
                                         TerminationStatus /*status*/) {}
};

class CefClient : public virtual CefBase {
 public:
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // A message from the page; on the UI thread. True when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/,
                                        CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
};
