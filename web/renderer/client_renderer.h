// The render delegate of the client: it gives pages the query functions
// tbQuery and tbQueryCancel (the router's page side), and tells the browser
// process when the focused element's editability changes.
#pragma once

#include "platform/cef/renderer/cef_message_router_renderer_side.h"
#include "web/renderer/client_app_renderer.h"

namespace client_renderer {

// The focus notice, with one boolean argument: the focused element is
// editable.
constexpr char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

class ClientRenderDelegate : public client_app::RenderDelegate {
 public:
  ClientRenderDelegate() = default;

  void OnWebKitInitialized(CefRefPtr<client_app> app) override;
  void OnContextCreated(CefRefPtr<client_app> app, CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<client_app> app, CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override;
  // One notice per change of editability, whichever page of the process it
  // comes from; the first state counts as not editable.
  void OnFocusedNodeChanged(CefRefPtr<client_app> app, CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<client_app> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  bool last_node_is_editable_ = false;
  CefRefPtr<CefMessageRouterRendererSide> message_router_;

  IMPLEMENT_REFCOUNTING(ClientRenderDelegate);
};

void CreateRenderDelegates(client_app::RenderDelegateSet& delegates);

}  // namespace client_renderer
