// The query router: a page calls a function with a request text and gets
// one answer (or, for a persistent query, several), produced by handlers in
// the browser process. This is the browser side; the page side lives in the
// web process (renderer/cef_message_router_renderer_side.h).
//
// On the wire: the page sends "<query>Msg" [context id, request id, request,
// persistent] and "<cancel>Msg" [context id, request id] (request id 0 for
// every query of the context); answers go back as "<query>Msg" [context id,
// request id, true, response] or [context id, request id, false, error
// code, error message].
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_process_message.h"

struct CefMessageRouterConfig {
  std::string js_query_function = "cefQuery";
  std::string js_cancel_function = "cefQueryCancel";
};

// The failure a query gets when no handler takes it, or when it is
// cancelled by the removal of its handler.
constexpr int kQueryCanceledErrorCode = -1;
constexpr char kQueryCanceledErrorMessage[] = "The query has been canceled";

class CefMessageRouterBrowserSide : public virtual CefBase {
 public:
  // A query's answer. Success and Failure may be called from any thread;
  // the answer reaches the page from the UI loop. A non-persistent query
  // takes one answer; a persistent one takes successes until a failure.
  // Answers to a query that is over (answered, cancelled, its page gone)
  // are dropped.
  class Callback : public virtual CefBase {
   public:
    virtual void Success(const std::string& response) = 0;
    virtual void Failure(int error_code, const std::string& error_message) = 0;
  };

  class Handler {
   public:
    virtual ~Handler() = default;
    // On the UI thread. True takes the query, which must then be answered
    // through the callback, now or later.
    virtual bool OnQuery(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                         int64_t /*query_id*/, const std::string& /*request*/, bool /*persistent*/,
                         CefRefPtr<Callback> /*callback*/) {
      return false;
    }
    // A query this handler took is over without an answer: the page
    // cancelled it, its document or page went, or the handler was removed.
    virtual void OnQueryCanceled(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                 int64_t /*query_id*/) {}
  };

  static CefRefPtr<CefMessageRouterBrowserSide> Create(const CefMessageRouterConfig& config);

  // Handlers are asked in order; `first` puts this one before the others.
  // False when it is already there.
  bool AddHandler(Handler* handler, bool first);
  // Cancels the handler's pending queries (their pages get the canceled
  // failure); false when it was not there.
  bool RemoveHandler(Handler* handler);
  // Cancels the pending queries of `browser` (all browsers when null) taken
  // by `handler` (any handler when null), with the canceled failure.
  void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler);
  int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler);

  // The browser's page has gone: its pending queries end quietly.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser);
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser);
  // The main frame navigates away: the browser's pending queries end
  // quietly.
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  // True for the router's own messages (malformed ones are dropped).
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message);

 private:
  class CallbackImpl;
  struct QueryInfo {
    CefRefPtr<CefBrowser> browser;
    int context_id = 0;
    int request_id = 0;
    bool persistent = false;
    CefRefPtr<CallbackImpl> callback;
    Handler* handler = nullptr;
  };
  using QueryKey = std::pair<int, int64_t>;  // browser id, query id

  explicit CefMessageRouterBrowserSide(const CefMessageRouterConfig& config);
  ~CefMessageRouterBrowserSide() override;

  void OnCallbackSuccess(int browser_id, int64_t query_id, const std::string& response);
  void OnCallbackFailure(int browser_id, int64_t query_id, int error_code,
                         const std::string& error_message);
  void SendQuerySuccess(const QueryInfo& info, const std::string& response);
  void SendQueryFailure(CefRefPtr<CefBrowser> browser, int context_id, int request_id,
                        int error_code, const std::string& error_message);
  // Ends the matching queries: each handler hears OnQueryCanceled, and the
  // page gets the canceled failure when `notify_page`.
  template <typename Match>
  void CancelMatching(Match match, bool notify_page);

  const std::string query_message_name_;
  const std::string cancel_message_name_;
  std::vector<Handler*> handlers_;
  std::map<QueryKey, QueryInfo> queries_;
  int64_t next_query_id_ = 0;

  IMPLEMENT_REFCOUNTING(CefMessageRouterBrowserSide);
};
