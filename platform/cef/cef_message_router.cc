/*
 * Tracks the queries that pages send and that a handler has taken, keyed by browser id and a
 * running query id. OnProcessMessageReceived checks a query message, asks the handlers in order
 * and records the taker together with a CallbackImpl. Answers given through that callback on any
 * thread are posted to the UI thread as OnCallbackSuccess or OnCallbackFailure. Those look the
 * query up, send the reply to the renderer and end the query when the answer is final. Page
 * cancels, handler removal, page close and main-frame navigation all go through CancelMatching,
 * which removes entries, tells handlers and detaches their callbacks.
 */
#include "platform/cef/cef_message_router.h"

#include <mutex>

#include "platform/cef/cef_runnable.h"
#include "platform/cef/cef_task.h"

// Holds the router while the query can still be answered, and the router's QueryInfo holds this
// callback, so each keeps the other alive until Take(true) clears router_. The mutex lets Success,
// Failure and Detach race on different threads while only the first final call gets the router.
class CefMessageRouterBrowserSide::CallbackImpl : public CefMessageRouterBrowserSide::Callback {
 public:
  CallbackImpl(CefRefPtr<CefMessageRouterBrowserSide> router, int browser_id, int64_t query_id,
               bool persistent)
      : router_(router), browser_id_(browser_id), query_id_(query_id), persistent_(persistent) {}

  void Success(const std::string& response) override {
    // A non-persistent query ends with its first success: Take(true) clears router_, so any later
    // Success or Failure finds null and returns. A persistent query keeps the router for further
    // successes.
    CefRefPtr<CefMessageRouterBrowserSide> router = Take(!persistent_);
    if (!router) return;
    // queries_ is read and changed by the posted UI-thread task, not on the caller's thread.
    CefPostTask(TID_UI,
                NewCefRunnableMethod(router.get(), &CefMessageRouterBrowserSide::OnCallbackSuccess,
                                     browser_id_, query_id_, response));
  }

  void Failure(int error_code, const std::string& error_message) override {
    // Failure always ends the query, persistent or not.
    CefRefPtr<CefMessageRouterBrowserSide> router = Take(true);
    if (!router) return;
    CefPostTask(TID_UI,
                NewCefRunnableMethod(router.get(), &CefMessageRouterBrowserSide::OnCallbackFailure,
                                     browser_id_, query_id_, error_code, error_message));
  }

  // The query is over: later answers are dropped here already.
  void Detach() { Take(true); }

 private:
  // The router, while answers are still taken; `last` ends that.
  CefRefPtr<CefMessageRouterBrowserSide> Take(bool last) {
    std::lock_guard<std::mutex> hold(lock_);
    CefRefPtr<CefMessageRouterBrowserSide> router = router_;
    if (last) router_ = nullptr;
    return router;
  }

  std::mutex lock_;
  CefRefPtr<CefMessageRouterBrowserSide> router_;
  const int browser_id_;
  const int64_t query_id_;
  const bool persistent_;

  IMPLEMENT_REFCOUNTING(CallbackImpl);
};

CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(
    const CefMessageRouterConfig& config) {
  // Both message names are the function names plus "Msg". With equal names, every cancel message
  // would match the query name first in OnProcessMessageReceived, so such configs, like empty
  // names, get no router.
  if (config.js_query_function.empty() || config.js_cancel_function.empty() ||
      config.js_query_function == config.js_cancel_function) {
    return nullptr;
  }
  return new CefMessageRouterBrowserSide(config);
}

CefMessageRouterBrowserSide::CefMessageRouterBrowserSide(const CefMessageRouterConfig& config)
    : query_message_name_(config.js_query_function + "Msg"),
      cancel_message_name_(config.js_cancel_function + "Msg") {}

CefMessageRouterBrowserSide::~CefMessageRouterBrowserSide() = default;

bool CefMessageRouterBrowserSide::AddHandler(Handler* handler, bool first) {
  if (!handler) return false;
  // A linear scan refuses a handler that is already present, so each pointer appears at most once
  // and is asked at most once per query.
  for (Handler* existing : handlers_) {
    if (existing == handler) return false;
  }
  handlers_.insert(first ? handlers_.begin() : handlers_.end(), handler);
  return true;
}

bool CefMessageRouterBrowserSide::RemoveHandler(Handler* handler) {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (*it == handler) {
      handlers_.erase(it);
      // The removed handler's queries are cancelled with notify_page true, so each page gets the
      // canceled failure and the handler still hears OnQueryCanceled.
      CancelMatching([handler](const QueryInfo& info) { return info.handler == handler; }, true);
      return true;
    }
  }
  return false;
}

void CefMessageRouterBrowserSide::CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) {
  // A null browser or handler matches everything; browser_id is only compared when a browser is
  // given, so the 0 used for null is never matched against.
  const int browser_id = browser ? browser->GetIdentifier() : 0;
  CancelMatching(
      [&](const QueryInfo& info) {
        return (!browser || info.browser->GetIdentifier() == browser_id) &&
               (!handler || info.handler == handler);
      },
      true);
}

int CefMessageRouterBrowserSide::GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) {
  int count = 0;
  for (const auto& entry : queries_) {
    const QueryInfo& info = entry.second;
    // Compares the key's browser id, which is the id OnProcessMessageReceived stored the query
    // under.
    if ((!browser || entry.first.first == browser->GetIdentifier()) &&
        (!handler || info.handler == handler)) {
      ++count;
    }
  }
  return count;
}

void CefMessageRouterBrowserSide::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (!browser) return;
  const int browser_id = browser->GetIdentifier();
  // notify_page is false because the page is gone, so only the handlers hear of the cancellation.
  CancelMatching(
      [browser_id](const QueryInfo& info) { return info.browser->GetIdentifier() == browser_id; },
      false);
}

void CefMessageRouterBrowserSide::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) {
  OnBeforeClose(browser);
}

void CefMessageRouterBrowserSide::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                                 CefRefPtr<CefFrame> frame) {
  // Subframe navigations keep the queries; only a main-frame navigation ends all of the browser's
  // queries, quietly, as a close does.
  if (frame && frame->IsMain()) OnBeforeClose(browser);
}

bool CefMessageRouterBrowserSide::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                           CefProcessId /*source_process*/,
                                                           CefRefPtr<CefProcessMessage> message) {
  if (!browser || !message) return false;
  const std::string& name = message->GetName();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == query_message_name_) {
    // Count and types are checked before any Get call, so a malformed message is claimed but
    // ignored, and no failure is sent back.
    if (args->GetSize() != 4 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_INT ||
        args->GetType(2) != VTYPE_STRING || args->GetType(3) != VTYPE_BOOL) {
      return true;  // ours, but not well formed: nothing to answer
    }
    const int context_id = args->GetInt(0);
    const int request_id = args->GetInt(1);
    const std::string request = args->GetString(2);
    const bool persistent = args->GetBool(3);
    // With no handler registered, the page gets the canceled failure at once and no query id is
    // used up.
    if (handlers_.empty()) {
      SendQueryFailure(browser, context_id, request_id, kQueryCanceledErrorCode,
                       kQueryCanceledErrorMessage);
      return true;
    }
    const int browser_id = browser->GetIdentifier();
    // Pre-increment, so the first query gets id 1. Together with browser_id it forms the queries_
    // key.
    const int64_t query_id = ++next_query_id_;
    CefRefPtr<CallbackImpl> callback = new CallbackImpl(this, browser_id, query_id, persistent);
    // A handler may add or remove handlers while it is asked.
    const std::vector<Handler*> handlers = handlers_;
    Handler* taker = nullptr;
    // The first handler that returns true takes the query and the rest are not asked. With
    // handlers A then B, for example, B sees the query only when A returns false.
    for (Handler* handler : handlers) {
      if (handler->OnQuery(browser, browser->GetMainFrame(), query_id, request, persistent,
                           callback.get())) {
        taker = handler;
        break;
      }
    }
    if (taker) {
      // Answers are delivered from the loop, so one given inside OnQuery
      // still finds the query here.
      QueryInfo& info = queries_[QueryKey(browser_id, query_id)];
      info.browser = browser;
      info.context_id = context_id;
      info.request_id = request_id;
      info.persistent = persistent;
      info.callback = callback;
      info.handler = taker;
    } else {
      // With no taker, Detach clears the callback's router, so answers given through it return
      // early and the callback stops holding the router.
      callback->Detach();
      SendQueryFailure(browser, context_id, request_id, kQueryCanceledErrorCode,
                       kQueryCanceledErrorMessage);
    }
    return true;
  }
  if (name == cancel_message_name_) {
    // Malformed cancels are claimed and ignored.
    if (args->GetSize() != 2 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_INT) {
      return true;
    }
    const int browser_id = browser->GetIdentifier();
    const int context_id = args->GetInt(0);
    const int request_id = args->GetInt(1);
    // notify_page is false because the page asked for the cancel itself, so only the taking
    // handlers are told.
    CancelMatching(
        [&](const QueryInfo& info) {
          return info.browser->GetIdentifier() == browser_id && info.context_id == context_id &&
                 (request_id == 0 || info.request_id == request_id);
        },
        false);
    return true;
  }
  // False reports the message as not the router's.
  return false;
}

void CefMessageRouterBrowserSide::OnCallbackSuccess(int browser_id, int64_t query_id,
                                                    const std::string& response) {
  auto it = queries_.find(QueryKey(browser_id, query_id));
  // A query that has already ended (failed, cancelled, or its page gone) is not found, so its late
  // answer is dropped here.
  if (it == queries_.end()) return;
  // A persistent query stays in queries_ and keeps taking successes.
  if (it->second.persistent) {
    SendQuerySuccess(it->second, response);
    return;
  }
  // Copied before the erase, since erasing destroys the entry that SendQuerySuccess reads; the
  // copy also keeps the browser reference through the send.
  const QueryInfo info = it->second;
  queries_.erase(it);
  SendQuerySuccess(info, response);
}

void CefMessageRouterBrowserSide::OnCallbackFailure(int browser_id, int64_t query_id,
                                                    int error_code,
                                                    const std::string& error_message) {
  auto it = queries_.find(QueryKey(browser_id, query_id));
  if (it == queries_.end()) return;
  // Failure ends persistent and non-persistent queries alike; the entry is copied first for the
  // same reason as in OnCallbackSuccess.
  const QueryInfo info = it->second;
  queries_.erase(it);
  SendQueryFailure(info.browser, info.context_id, info.request_id, error_code, error_message);
}

void CefMessageRouterBrowserSide::SendQuerySuccess(const QueryInfo& info,
                                                   const std::string& response) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(query_message_name_);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, info.context_id);
  args->SetInt(1, info.request_id);
  // The answer reuses the query message name; true at index 2 marks success, where
  // SendQueryFailure puts false and adds the error code and message.
  args->SetBool(2, true);
  args->SetString(3, response);
  info.browser->SendProcessMessage(PID_RENDERER, message);
}

void CefMessageRouterBrowserSide::SendQueryFailure(CefRefPtr<CefBrowser> browser, int context_id,
                                                   int request_id, int error_code,
                                                   const std::string& error_message) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(query_message_name_);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, context_id);
  args->SetInt(1, request_id);
  args->SetBool(2, false);
  args->SetInt(3, error_code);
  args->SetString(4, error_message);
  browser->SendProcessMessage(PID_RENDERER, message);
}

template <typename Match>
void CefMessageRouterBrowserSide::CancelMatching(Match match, bool notify_page) {
  // Take them out first: a handler hearing of its cancelled query may start
  // or end others.
  std::vector<std::pair<int64_t, QueryInfo>> cancelled;
  // erase returns the next iterator, so matching entries are removed without invalidating the
  // loop.
  for (auto it = queries_.begin(); it != queries_.end();) {
    if (match(it->second)) {
      // Keeps the query id (the key's second part) for OnQueryCanceled, with a copy of the info,
      // since the map entry is about to go.
      cancelled.emplace_back(it->first.second, it->second);
      it = queries_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& entry : cancelled) {
    QueryInfo& info = entry.second;
    // The page's failure goes out before the handler is told.
    if (notify_page) {
      SendQueryFailure(info.browser, info.context_id, info.request_id, kQueryCanceledErrorCode,
                       kQueryCanceledErrorMessage);
    }
    info.handler->OnQueryCanceled(info.browser, info.browser->GetMainFrame(), entry.first);
    // Detach clears the callback's router, so any answer the handler still gives is dropped and
    // the mutual references between router and callback end.
    info.callback->Detach();
  }
}
