// The page side of the query router: the page's query function sends a
// request to the browser process and calls the page's onSuccess or
// onFailure with the answers; the cancel function ends a pending query.
// The wire format is described with the configuration both sides share
// (platform/cef/common/cef_message_router_config.h). Everything runs on the web process's
// main thread.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_message_router_config.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/cef/common/gobject_ref.h"
#include "platform/cef/renderer/cef_v8context.h"

typedef struct _GPtrArray GPtrArray;

class CefMessageRouterRendererSide : public virtual CefBase {
 public:
  static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config);

  // Puts the two functions on the context's global object: read-only, not
  // enumerable, not deletable.
  //
  // query({request: string, onSuccess?: function, onFailure?: function,
  //        persistent?: boolean}) answers the query's id (from 1);
  // cancel(id) answers whether a pending query of this document ended.
  // Wrong arguments throw an Error with the router's texts.
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context);
  // Cancels the document's pending queries, when it made any.
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context);
  // True for the router's answers (malformed ones are dropped); calls the
  // page's callback, unless its document has gone.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message);

  // The queries of `browser` (and of `context`, when given) still waiting.
  int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) const;

 private:
  struct RequestInfo {
    bool persistent = false;
    GObjectRef<JSCValue> success_callback;
    GObjectRef<JSCValue> failure_callback;
  };
  using RequestKey = std::tuple<int, int, int>;  // browser id, context id, request id

  explicit CefMessageRouterRendererSide(const CefMessageRouterConfig& config);
  ~CefMessageRouterRendererSide() override;

  static JSCValue* OnQueryCall(GPtrArray* arguments, void* self);
  static JSCValue* OnCancelCall(GPtrArray* arguments, void* self);
  JSCValue* Query(GPtrArray* arguments);
  JSCValue* Cancel(GPtrArray* arguments);

  // The context's id, made on first use when `create`; 0 when it has none.
  int GetIDForContext(CefRefPtr<CefV8Context> context, bool create);
  CefRefPtr<CefV8Context> GetContextByID(int context_id) const;
  bool SendCancel(CefRefPtr<CefBrowser> browser, int context_id, int request_id);
  void ExecuteCallback(int context_id, JSCValue* function, JSCValue* argument1,
                       JSCValue* argument2);

  const std::string query_function_;
  const std::string cancel_function_;
  const std::string query_message_name_;
  const std::string cancel_message_name_;
  std::map<int, CefRefPtr<CefV8Context>> contexts_;
  std::map<RequestKey, RequestInfo> requests_;
  int last_context_id_ = 0;
  int last_request_id_ = 0;

  IMPLEMENT_REFCOUNTING(CefMessageRouterRendererSide);
};
