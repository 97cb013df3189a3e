// What the application hears in a page's web process. Everything is called
// on the web process's main thread. Only the web process (renderer/) makes
// script contexts; the browser process knows this interface as part of
// CefApp and never calls it.
#pragma once

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_dom_node.h"
#include "platform/cef/common/cef_load_handler.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/cef/common/cef_request.h"
#include "platform/cef/common/cef_values.h"

// platform/cef/renderer/cef_v8context.h and cef_v8exception.h
class CefV8Context;
class CefV8Exception;
class CefV8StackTrace;

// How a navigation began. The web process sees only the request that loads
// the new document, which does not tell, so it always reports
// NAVIGATION_OTHER.
enum NavigationType {
  NAVIGATION_LINK_CLICKED,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
};

class CefRenderProcessHandler : public virtual CefBase {
 public:
  // Once per web process, when the module is loaded; the extra information
  // is empty.
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
  // Right after OnRenderThreadCreated, before any page exists.
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> /*browser*/) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> /*browser*/) {}
  // The web process's load handler; none, and nothing asks (see
  // cef_load_handler.h).
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  // The main frame is about to load a new document (`is_redirect`: the
  // server sent the previous request on to this one); true cancels the load,
  // and the page stays as it was.
  virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                  CefRefPtr<CefRequest> /*request*/,
                                  NavigationType /*navigation_type*/, bool /*is_redirect*/) {
    return false;
  }
  // A new document's main-world context, before any of its scripts runs.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                CefRefPtr<CefV8Context> /*context*/) {}
  // The document is going: the last moment the context is valid.
  virtual void OnContextReleased(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                 CefRefPtr<CefV8Context> /*context*/) {}
  // A script of the document threw and nothing caught it.
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefV8Context> /*context*/,
                                   CefRefPtr<CefV8Exception> /*exception*/,
                                   CefRefPtr<CefV8StackTrace> /*stack_trace*/) {}
  // Input focus moved to `node`, or away from every element (no node).
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> /*browser*/,
                                    CefRefPtr<CefFrame> /*frame*/, CefRefPtr<CefDOMNode> /*node*/) {
  }
  // A message from the browser process; true when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/,
                                        CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
};
