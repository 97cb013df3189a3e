// The client of every browser of the program: one per web window. It keeps
// the window's browser and the count of open browsers whose end ends the
// program, routes the page's messages (tbQuery first, then the window's
// message table), serves the pages of the bundle, and applies the page
// policies (view_policies.h) to the browser's view.
#pragma once

#include <chrono>
#include <list>
#include <mutex>
#include <set>
#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/browser/cef_client.h"
#include "platform/cef/browser/cef_jsdialog_handler.h"
#include "platform/cef/browser/cef_message_router.h"
#include "platform/cef/common/cef_process_message.h"

class ClientHandler : public CefClient, public CefLifeSpanHandler, public CefRequestHandler {
 public:
  // The window's side of the client: takes the page messages the query
  // router leaves (the window's table), and hears when the page's web
  // process has ended.
  class ProcessMessageDelegate : public virtual CefBase {
   public:
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientHandler> /*handler*/,
                                          CefRefPtr<CefBrowser> /*browser*/,
                                          CefProcessId /*source_process*/,
                                          CefRefPtr<CefProcessMessage> /*message*/) {
      return false;
    }
    // After the client has loaded the page again.
    virtual void OnRenderProcessTerminated(CefRefPtr<ClientHandler> /*handler*/,
                                           CefRefPtr<CefBrowser> /*browser*/) {}
  };

  // The host of the browser's view; told when the main browser has closed.
  class RenderHandler : public virtual CefBase {
   public:
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> /*browser*/) {}
  };

  typedef std::set<CefMessageRouterBrowserSide::Handler*> HandlerSet;

  ClientHandler();
  ~ClientHandler() override;

  void SetProcessMessageDelegate(CefRefPtr<ProcessMessageDelegate> delegate);
  void SetRenderHandler(CefRefPtr<RenderHandler> handler);
  // The page sends secrets: its HTTP queries reach https addresses alone
  // (query_command_handler.h). Before the browser is made.
  void SetHttpsOnlyQueries(bool https_only) { https_only_queries_ = https_only; }
  CefRefPtr<CefBrowser> GetBrowser();
  bool IsClosing() const { return is_closing_; }

  // Browsers made with any client handler and not yet closed.
  static int GetBrowserCount();

  // CefClient
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // A web process that ends within this time of the reload that started it
  // counts as one that could not keep the page.
  static constexpr std::chrono::seconds kQuickEnd{10};
  // The first such end waits this long before the next reload, each
  // further one twice as long as the last, up to the longest wait.
  static constexpr std::chrono::milliseconds kFirstReloadWait{500};
  static constexpr std::chrono::milliseconds kLongestReloadWait{30000};

  // CefLifeSpanHandler
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefRequestHandler
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  // Reloads the page, whatever ended its process, then tells the window. A
  // page whose new process ends again soon after is reloaded later each
  // time (up to kLongestReloadWait), so that a machine that cannot start
  // web processes (a process limit) is not asked for one after another.
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;

  // The main frame starts loading a new document.
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

  // A page's alert(), confirm() or prompt(): the asking window comes back
  // to the user and the dialog window is posted to it. True when taken.
  bool OnJSDialog(CefRefPtr<CefBrowser> browser, cef_jsdialog_type_t dialog_type,
                  const std::string& message_text, CefRefPtr<CefJSDialogCallback> callback);

 private:
  // The page policies for the main browser's view.
  void AttachPolicies(CefRefPtr<CefBrowser> browser);
  // The query handlers of this client's router go with it.
  void RemoveQueryHandlers();

  mutable std::mutex browser_lock_;
  CefRefPtr<CefBrowser> main_browser_;
  std::list<CefRefPtr<CefBrowser>> popup_browsers_;
  int main_browser_id_ = 0;
  bool is_closing_ = false;
  CefRefPtr<RenderHandler> render_handler_;
  CefRefPtr<ProcessMessageDelegate> message_delegate_;
  CefRefPtr<CefMessageRouterBrowserSide> message_router_;
  HandlerSet query_handlers_;
  bool https_only_queries_ = false;
  // When the page was last loaded again after its process ended, and how
  // long that reload waited.
  std::chrono::steady_clock::time_point last_reload_;
  std::chrono::milliseconds reload_wait_{0};

  IMPLEMENT_REFCOUNTING(ClientHandler);
};
