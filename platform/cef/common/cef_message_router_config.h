// The query router's two halves (the browser side in
// browser/cef_message_router.h, the page side in
// renderer/cef_message_router_renderer_side.h) agree on the names of the
// page's functions, and so on the names of their messages.
//
// On the wire: the page sends "<query>Msg" [context id, request id, request,
// persistent] and "<cancel>Msg" [context id, request id] (request id 0 for
// every query of the context); answers go back as "<query>Msg" [context id,
// request id, true, response] or [context id, request id, false, error
// code, error message].
#pragma once

#include <string>

struct CefMessageRouterConfig {
  std::string js_query_function = "cefQuery";
  std::string js_cancel_function = "cefQueryCancel";
};
