/*
 * Implements the per-window browser client. OnAfterCreated builds a message router and its query
 * handlers at the first browser, makes that browser the main one and attaches the view policies to
 * it. OnBeforeClose takes the router and handlers down again when the main browser closes. Page
 * messages reach the router, then the delegate, only while the main frame shows a bundle page.
 * Bundle URLs are served from the program's resources or the page bundle. An ended web process
 * reloads the page, and a process-wide browser count quits the message loop when it falls to zero.
 */
#include "web/browser/client_handler.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>

#include "platform/base/logging.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_url.h"
#include "web/browser/page_request.h"
#include "web/browser/query_command_handler.h"
#include "web/pak/page_resource.h"
#include "web/pak/program_resources.h"
#include "web/browser/tamblin_schemes.h"
#include "web/browser/view_policies.h"

namespace {

// Browsers of every client handler; only the UI thread changes it.
int g_browser_count = 0;

constexpr char kQueryFunction[] = "tbQuery";
constexpr char kQueryCancelFunction[] = "tbQueryCancel";

// Wraps the bytes in a stream resource with the given MIME type for the request to read.
CefRefPtr<CefResourceHandler> StreamHandler(const std::string& mime_type, const std::string& data) {
  return new CefStreamResourceHandler(mime_type,
                                      CefStreamReader::CreateForData(data.data(), data.size()));
}

}  // namespace

ClientHandler::ClientHandler() = default;

ClientHandler::~ClientHandler() {
  // A client whose browser never closed normally still owns its handlers.
  RemoveQueryHandlers();
}

void ClientHandler::SetProcessMessageDelegate(CefRefPtr<ProcessMessageDelegate> delegate) {
  message_delegate_ = std::move(delegate);
}

void ClientHandler::SetRenderHandler(CefRefPtr<RenderHandler> handler) {
  render_handler_ = std::move(handler);
}

CefRefPtr<CefBrowser> ClientHandler::GetBrowser() {
  // The lock guards main_browser_ against the writes in OnAfterCreated and OnBeforeClose; the
  // result is null before the first browser and after the main one closes.
  std::lock_guard<std::mutex> hold(browser_lock_);
  return main_browser_;
}

int ClientHandler::GetBrowserCount() { return g_browser_count; }

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // Only a browser arriving with no router builds the router and handlers. Later browsers share
  // them, and after RemoveQueryHandlers the next browser would build them afresh.
  if (!message_router_) {
    CefMessageRouterConfig config;
    config.js_query_function = kQueryFunction;
    config.js_cancel_function = kQueryCancelFunction;
    message_router_ = CefMessageRouterBrowserSide::Create(config);
    // The page's query commands are handlers of their own; this client
    // owns them from its first browser to its last.
    tb_query_binding::CreateMessageHandlers(query_handlers_, https_only_queries_);
    for (CefMessageRouterBrowserSide::Handler* handler : query_handlers_) {
      message_router_->AddHandler(handler, false);
    }
  }
  bool is_main = false;
  {
    std::lock_guard<std::mutex> hold(browser_lock_);
    // The first browser becomes the main one. Later popups are kept in popup_browsers_, and any
    // other later browser is only counted.
    if (!main_browser_) {
      main_browser_ = browser;
      main_browser_id_ = browser->GetIdentifier();
      is_main = true;
    } else if (browser->IsPopup()) {
      popup_browsers_.push_back(browser);
    }
  }
  // Every client shares this count, so OnBeforeClose's decrement to zero means no browser of any
  // client is left.
  ++g_browser_count;
  if (is_main) AttachPolicies(browser);
}

void ClientHandler::AttachPolicies(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  WebKitWebView* view = host ? host->GetWebView() : nullptr;
  if (view == nullptr) return;
  ViewPolicyHooks hooks;
  // Kept with the view, which goes before this client does.
  CefRefPtr<ClientHandler> self(this);
  // The hook looks up the main browser when the dialog comes, rather than holding the browser
  // passed here.
  hooks.js_dialog = [self](cef_jsdialog_type_t type, const std::string& text,
                           CefRefPtr<CefJSDialogCallback> callback) {
    return self->OnJSDialog(self->GetBrowser(), type, text, callback);
  };
  // A web process that ends reaches OnRenderProcessTerminated already.
  AttachViewPolicies(view, std::move(hooks));

  // A page that navigates away leaves its queries behind.
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // Only the start of a load matters; it is passed on as OnBeforeBrowse for the main frame,
        // so the router cancels the old page's pending queries.
        if (event != WEBKIT_LOAD_STARTED) return;
        // data is the heap-held reference made below, deleted by the destroy notifier, so the
        // client stays alive while the signal is connected.
        auto* client = static_cast<CefRefPtr<ClientHandler>*>(data);
        CefRefPtr<CefBrowser> main = (*client)->GetBrowser();
        if (main) (*client)->OnBeforeBrowse(main, main->GetMainFrame());
      }),
      new CefRefPtr<ClientHandler>(this),
      +[](gpointer data, GClosure*) { delete static_cast<CefRefPtr<ClientHandler>*>(data); },
      GConnectFlags(0));
}

void ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (message_router_) message_router_->OnBeforeBrowse(browser, frame);
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  // Only the main browser marks the client as closing; returning false lets the close go on as
  // usual.
  if (browser->GetIdentifier() == main_browser_id_) is_closing_ = true;
  return false;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (message_router_) message_router_->OnBeforeClose(browser);
  if (browser->GetIdentifier() == main_browser_id_) {
    {
      std::lock_guard<std::mutex> hold(browser_lock_);
      main_browser_ = nullptr;
    }
    if (render_handler_) {
      render_handler_->OnBeforeClose(browser);
      render_handler_ = nullptr;
    }
    // The window's page is gone for good: its queries with it. (Handlers
    // left for the last browser of the program would leak with every
    // window that closes earlier.)
    RemoveQueryHandlers();
  } else if (browser->IsPopup()) {
    std::lock_guard<std::mutex> hold(browser_lock_);
    for (auto it = popup_browsers_.begin(); it != popup_browsers_.end(); ++it) {
      if ((*it)->IsSame(browser)) {
        popup_browsers_.erase(it);
        break;
      }
    }
  }
  // The last browser of the program: the program ends.
  if (--g_browser_count == 0) CefQuitMessageLoop();
}

void ClientHandler::RemoveQueryHandlers() {
  // Each handler is removed from the router before it is deleted. Clearing the set and dropping
  // the router make a second call, such as the destructor's after the main browser closed, do
  // nothing.
  for (CefMessageRouterBrowserSide::Handler* handler : query_handlers_) {
    if (message_router_) message_router_->RemoveHandler(handler);
    delete handler;
  }
  query_handlers_.clear();
  message_router_ = nullptr;
}

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                             CefProcessId source_process,
                                             CefRefPtr<CefProcessMessage> message) {
  // Whatever a document that is not one of our pages sends (a page the view
  // was navigated to, a message still in flight from one) is not answered;
  // the web process gives such documents no bridge in the first place.
  CefRefPtr<CefFrame> main_frame = browser ? browser->GetMainFrame() : nullptr;
  // A browser with no main frame, or one showing a non-bundle URL, gets false, so neither the
  // router nor the delegate sees the message.
  if (!main_frame || !tamblin_schemes::IsBundlePage(main_frame->GetURL())) return false;
  if (message_router_ &&
      message_router_->OnProcessMessageReceived(browser, source_process, message)) {
    return true;
  }
  if (message_delegate_) {
    return message_delegate_->OnProcessMessageReceived(this, browser, source_process, message);
  }
  return false;
}

CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(CefRefPtr<CefBrowser>,
                                                                CefRefPtr<CefFrame>,
                                                                CefRefPtr<CefRequest> request) {
  // Null lets the request go on unhandled here. That happens for URLs that are not page requests,
  // for hosts other than res and zip, and for entries that cannot be found.
  const std::optional<PageRequest> page = ParsePageRequest(request->GetURL());
  if (!page) return nullptr;
  if (page->host == "res") {
    std::optional<std::string> bytes = GetResourceReader(page->entry_name);
    if (!bytes) return nullptr;
    return StreamHandler(page->mime_type, *bytes);
  }
  if (page->host == "zip") {
    std::optional<PageResource> member = LoadPageResource(page->entry_name);
    if (!member) return nullptr;
    return StreamHandler(page->mime_type, member->data);
  }
  return nullptr;
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                              TerminationStatus status) {
  LOG(WARNING) << "The page's web process ended (" << static_cast<int>(status)
               << "); loading it again";
  if (message_router_) message_router_->OnRenderProcessTerminated(browser);
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  const std::string url = frame ? frame->GetURL() : std::string();
  if (!url.empty()) {
    const auto now = std::chrono::steady_clock::now();
    // last_reload_ holds when the previous reload ran, after its wait, so only an end within
    // kQuickEnd of that counts as quick; the zero time point means there was no earlier reload.
    const bool quick =
        last_reload_ != std::chrono::steady_clock::time_point() && now - last_reload_ < kQuickEnd;
    // For example, a first end reloads at once; an end 3 s later waits 500 ms, the next ones 1000,
    // 2000 and so on up to 16000, then 30000 instead of 32000; an end 10 s or more after its
    // reload starts again at 0.
    reload_wait_ = !quick                      ? std::chrono::milliseconds(0)
                   : reload_wait_.count() == 0 ? kFirstReloadWait
                                               : std::min(reload_wait_ * 2, kLongestReloadWait);
    last_reload_ = now + reload_wait_;
    if (reload_wait_.count() == 0) {
      frame->LoadURL(url);
    } else {
      LOG(WARNING)
          << "The page's web process ended again soon after its reload; loading it again in "
          << reload_wait_.count() << " ms";
      CefRefPtr<ClientHandler> self(this);
      // The task holds self and browser; a main window that began closing during the wait is not
      // reloaded.
      CefPostDelayedTask(TID_UI, NewCefRunnableFunction([self, browser, url] {
                           if (self->is_closing_) return;
                           if (CefRefPtr<CefFrame> later = browser->GetMainFrame())
                             later->LoadURL(url);
                         }),
                         reload_wait_.count());
    }
  }
  // The delegate hears of the end after the reload was started or posted, and also when the frame
  // had no URL and nothing was reloaded.
  if (message_delegate_) message_delegate_->OnRenderProcessTerminated(this, browser);
}
