/*
 * A render delegate that runs the `tbQuery`/`tbQueryCancel` message router and reports changes in
 * the focused node's editability to the browser process. The router is created when WebKit
 * initializes; until then the context and message call-backs do nothing. CreateRenderDelegates
 * adds one instance to the application's delegate set.
 */
#include "web/renderer/client_renderer.h"

namespace client_renderer {

void ClientRenderDelegate::OnWebKitInitialized(CefRefPtr<client_app> /*app*/) {
  CefMessageRouterConfig config;
  config.js_query_function = "tbQuery";
  config.js_cancel_function = "tbQueryCancel";
  // Context and message call-backs check for the router, since it exists only from this point on.
  message_router_ = CefMessageRouterRendererSide::Create(config);
}

void ClientRenderDelegate::OnContextCreated(CefRefPtr<client_app> /*app*/,
                                            CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context) {
  if (message_router_) message_router_->OnContextCreated(browser, frame, context);
}

void ClientRenderDelegate::OnContextReleased(CefRefPtr<client_app> /*app*/,
                                             CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefV8Context> context) {
  if (message_router_) message_router_->OnContextReleased(browser, frame, context);
}

void ClientRenderDelegate::OnFocusedNodeChanged(CefRefPtr<client_app> /*app*/,
                                                CefRefPtr<CefBrowser> browser,
                                                CefRefPtr<CefFrame> /*frame*/,
                                                CefRefPtr<CefDOMNode> node) {
  const bool is_editable = node && node->IsEditable();
  // Sends only on a change between editable and not editable, so moving focus between two text
  // fields sends nothing.
  if (is_editable == last_node_is_editable_) return;
  last_node_is_editable_ = is_editable;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kFocusedNodeChangedMessage);
  // The message carries a single boolean argument at index 0.
  message->GetArgumentList()->SetBool(0, is_editable);
  // The message is built before the browser check, but it is sent only when there is a browser to
  // send it through.
  if (browser) browser->SendProcessMessage(PID_BROWSER, message);
}

bool ClientRenderDelegate::OnProcessMessageReceived(CefRefPtr<client_app> /*app*/,
                                                    CefRefPtr<CefBrowser> browser,
                                                    CefProcessId source_process,
                                                    CefRefPtr<CefProcessMessage> message) {
  // Without a router the message is left for the other delegates and the page functions.
  return message_router_ &&
         message_router_->OnProcessMessageReceived(browser, source_process, message);
}

void CreateRenderDelegates(client_app::RenderDelegateSet& delegates) {
  // The raw pointer is wrapped in a CefRefPtr by the set, which then holds the delegate; each call
  // adds a new instance.
  delegates.insert(new ClientRenderDelegate());
}

}  // namespace client_renderer
