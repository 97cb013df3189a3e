// The application object, web-process half: it gives every page document
// the `app` object (sendMessage, setMessageCallback, removeMessageCallback),
// keeps the page functions registered for message names, delivers the
// browser process's messages to them, and fans the renderer call-backs out
// to its render delegates (client_renderer.h).
//
// Everything here runs on the web process's main thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/cef/common/cef_app.h"
#include "platform/cef/common/gobject_ref.h"
#include "platform/cef/renderer/cef_v8context.h"
#include "platform/cef/renderer/cef_v8exception.h"

class client_app : public CefApp, public CefRenderProcessHandler {
 public:
  // One party interested in the renderer call-backs; each is handed the
  // application first. The defaults do nothing and handle nothing.
  class RenderDelegate : public virtual CefBase {
   public:
    virtual void OnRenderThreadCreated(CefRefPtr<client_app> /*app*/,
                                       CefRefPtr<CefListValue> /*extra_info*/) {}
    virtual void OnWebKitInitialized(CefRefPtr<client_app> /*app*/) {}
    virtual void OnBrowserCreated(CefRefPtr<client_app> /*app*/,
                                  CefRefPtr<CefBrowser> /*browser*/) {}
    virtual void OnBrowserDestroyed(CefRefPtr<client_app> /*app*/,
                                    CefRefPtr<CefBrowser> /*browser*/) {}
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<client_app> /*app*/) {
      return nullptr;
    }
    virtual bool OnBeforeNavigation(CefRefPtr<client_app> /*app*/,
                                    CefRefPtr<CefBrowser> /*browser*/,
                                    CefRefPtr<CefFrame> /*frame*/,
                                    CefRefPtr<CefRequest> /*request*/,
                                    NavigationType /*navigation_type*/, bool /*is_redirect*/) {
      return false;
    }
    virtual void OnContextCreated(CefRefPtr<client_app> /*app*/, CefRefPtr<CefBrowser> /*browser*/,
                                  CefRefPtr<CefFrame> /*frame*/,
                                  CefRefPtr<CefV8Context> /*context*/) {}
    virtual void OnContextReleased(CefRefPtr<client_app> /*app*/, CefRefPtr<CefBrowser> /*browser*/,
                                   CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefV8Context> /*context*/) {}
    virtual void OnUncaughtException(CefRefPtr<client_app> /*app*/,
                                     CefRefPtr<CefBrowser> /*browser*/,
                                     CefRefPtr<CefFrame> /*frame*/,
                                     CefRefPtr<CefV8Context> /*context*/,
                                     CefRefPtr<CefV8Exception> /*exception*/,
                                     CefRefPtr<CefV8StackTrace> /*stack_trace*/) {}
    virtual void OnFocusedNodeChanged(CefRefPtr<client_app> /*app*/,
                                      CefRefPtr<CefBrowser> /*browser*/,
                                      CefRefPtr<CefFrame> /*frame*/,
                                      CefRefPtr<CefDOMNode> /*node*/) {}
    virtual bool OnProcessMessageReceived(CefRefPtr<client_app> /*app*/,
                                          CefRefPtr<CefBrowser> /*browser*/,
                                          CefProcessId /*source_process*/,
                                          CefRefPtr<CefProcessMessage> /*message*/) {
      return false;
    }
  };
  // Ordered by address.
  typedef std::set<CefRefPtr<RenderDelegate>> RenderDelegateSet;

  client_app();

  // The page function for (name, browser), called with (name, arguments)
  // when a message of that name reaches that browser; replaces an earlier
  // one. It lasts until removed, replaced, or its document goes.
  void SetMessageCallback(const std::string& message_name, int browser_id,
                          CefRefPtr<CefV8Context> context, JSCValue* function);
  // True when there was one to remove.
  bool RemoveMessageCallback(const std::string& message_name, int browser_id);

  // CefApp
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  // The first delegate's load handler that is not none; none when every
  // one answers none, as the client's own do.
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
  // The first delegate to answer true cancels; the rest are not asked.
  bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefRequest> request, NavigationType navigation_type,
                          bool is_redirect) override;
  // Gives the document `app`, then tells the delegates.
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  // Tells the delegates, then drops the document's page functions: a
  // document that is gone must not be called (nor kept alive) by messages
  // meant for its successor.
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stack_trace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  // The delegates first; then the page function registered for (name,
  // browser), whose boolean result is the answer (anything else, or an
  // exception, is false).
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 protected:
  // For a process that wants delegates of its own besides the client's.
  RenderDelegateSet& render_delegates() { return render_delegates_; }

 private:
  struct Callback {
    CefRefPtr<CefV8Context> context;
    GObjectRef<JSCValue> function;
  };
  using CallbackKey = std::pair<std::string, int>;  // message name, browser id

  std::map<CallbackKey, Callback> callback_map_;
  RenderDelegateSet render_delegates_;

  IMPLEMENT_REFCOUNTING(client_app);
};
