#include "platform/cef/renderer/cef_render_process.h"

#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <map>

#include "platform/cef/common/cef_request_webkit.h"
#include "platform/cef/common/gobject_ref.h"
#include "platform/cef/common/process_message_variant.h"
#include "platform/cef/renderer/cef_v8context.h"
#include "platform/cef/renderer/cef_v8exception.h"
#include "platform/cef/renderer/renderer_browser.h"

namespace {

// The watches below run in a script world of their own, so that pages
// neither see nor disturb them. Each is a function of the native report
// function, run once for every new document.

// Reports 0 when focus left every element, 1 for an element that is not
// editable and 2 for an editable one.
constexpr char kFocusWatchSource[] = R"JS(
(function (report) {
  var HTML = 'http://www.w3.org/1999/xhtml';
  var textTypes = { text: 1, search: 1, url: 1, tel: 1, email: 1, password: 1, number: 1 };
  function isEditable(node) {
    if (node.isContentEditable) return true;
    if (node.namespaceURI === HTML) {
      if (node.localName === 'textarea') return true;
      if (node.localName === 'input' && textTypes.hasOwnProperty(node.type)) return true;
    }
    var role = node.getAttribute('role');
    return role !== null && role.toLowerCase() === 'textbox';
  }
  function reportActive() {
    var node = document.activeElement;
    if (!node || node === document.body || node === document.documentElement) report(0);
    else report(isEditable(node) ? 2 : 1);
  }
  document.addEventListener('focusin', reportActive, true);
  document.addEventListener('focusout', function (event) {
    // Focus going to no other element: look once it has settled.
    if (!event.relatedTarget) setTimeout(reportActive, 0);
  }, true);
})
)JS";

// Reports the document's uncaught exceptions: message, script, line,
// column and the thrown value's stack. Only the engine's own error events
// count (a page may dispatch error events of its own), and the failed loads
// of elements, whose error events do not bubble, never reach the window's
// bubbling listener. Texts are made well formed here, since the native
// side's conversion would end them at a lone surrogate.
constexpr char kErrorWatchSource[] = R"JS(
(function (report) {
  function text(value) {
    var s = String(value);
    return typeof s.toWellFormed === 'function' ? s.toWellFormed() : s;
  }
  window.addEventListener('error', function (event) {
    if (!event.isTrusted || !(event instanceof ErrorEvent)) return;
    var stack = '';
    try {
      var error = event.error;
      if (error !== null && typeof error === 'object' && typeof error.stack === 'string') {
        stack = error.stack;
      }
    } catch (ignored) {
    }
    report(text(event.message), text(event.filename), event.lineno | 0, event.colno | 0,
           text(stack));
  });
})
)JS";

// A frame's current document.
struct FrameState {
  uint64_t page_id = 0;
  CefRefPtr<RendererFrame> frame;
  CefRefPtr<CefV8Context> context;
};

// Where a watch's report comes from.
struct WatchSource {
  uint64_t page_id;
  uint64_t frame_id;
};

// One per web process; lives as long as the process.
class RenderProcess {
 public:
  explicit RenderProcess(CefRefPtr<CefApp> application)
      : application_(application),
        handler_(application ? application->GetRenderProcessHandler() : nullptr),
        watch_world_(GObjectRef<WebKitScriptWorld>::Adopt(
            webkit_script_world_new_with_name("tamblin-watch"))) {}

  void Start(WebKitWebExtension* extension) {
    if (!handler_) return;
    handler_->OnRenderThreadCreated(CefListValue::Create());
    handler_->OnWebKitInitialized();
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), this);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(OnWindowObjectCleared), this);
  }

 private:
  static void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer self) {
    static_cast<RenderProcess*>(self)->BrowserFor(page);
  }

  static void OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                                    gpointer self) {
    static_cast<RenderProcess*>(self)->DocumentCreated(page, frame);
  }

  static gboolean OnUserMessage(WebKitWebPage* page, WebKitUserMessage* user_message,
                                gpointer self) {
    return static_cast<RenderProcess*>(self)->MessageReceived(page, user_message);
  }

  static void OnPageGone(gpointer self, GObject* page) {
    static_cast<RenderProcess*>(self)->PageGone(page);
  }

  static gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request,
                                WebKitURIResponse* redirected_response, gpointer self) {
    return static_cast<RenderProcess*>(self)->RequestSending(page, request, redirected_response);
  }

  static void OnFocusReport(int kind, gpointer data) {
    const WatchSource* source = static_cast<WatchSource*>(data);
    if (g_process) g_process->FocusChanged(*source, kind);
  }

  static void OnErrorReport(const char* message, const char* script, int line, int column,
                            const char* stack, gpointer data) {
    const WatchSource* source = static_cast<WatchSource*>(data);
    if (g_process) g_process->ExceptionUncaught(*source, message, script, line, column, stack);
  }

  CefRefPtr<RendererBrowser> BrowserFor(WebKitWebPage* page) {
    const uint64_t page_id = webkit_web_page_get_id(page);
    auto it = browsers_.find(page_id);
    if (it != browsers_.end()) return it->second;
    CefRefPtr<RendererBrowser> browser = new RendererBrowser(page);
    browsers_[page_id] = browser;
    g_object_weak_ref(G_OBJECT(page), OnPageGone, this);
    g_signal_connect(page, "user-message-received", G_CALLBACK(OnUserMessage), this);
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), this);
    handler_->OnBrowserCreated(browser.get());
    return browser;
  }

  void PageGone(GObject* page) {
    for (auto it = browsers_.begin(); it != browsers_.end(); ++it) {
      if (static_cast<void*>(it->second->page()) != static_cast<void*>(page)) continue;
      CefRefPtr<RendererBrowser> browser = it->second;
      browsers_.erase(it);
      // Nothing can reach the view any more.
      browser->Detach();
      for (auto frame = frames_.begin(); frame != frames_.end();) {
        if (frame->second.page_id == webkit_id(browser)) {
          const FrameState state = frame->second;
          frame = frames_.erase(frame);
          ReleaseDocument(browser.get(), state);
        } else {
          ++frame;
        }
      }
      handler_->OnBrowserDestroyed(browser.get());
      return;
    }
  }

  static uint64_t webkit_id(const CefRefPtr<RendererBrowser>& browser) {
    return static_cast<uint64_t>(static_cast<unsigned>(browser->GetIdentifier()));
  }

  void ReleaseDocument(CefRefPtr<CefBrowser> browser, const FrameState& state) {
    if (!state.context) return;
    handler_->OnContextReleased(browser, state.frame.get(), state.context);
    state.context->Invalidate();
  }

  // A frame's new document. Its predecessor in the frame is released first;
  // a document whose frame went away without a successor (a removed iframe)
  // is released with its page.
  void DocumentCreated(WebKitWebPage* page, WebKitFrame* web_frame) {
    CefRefPtr<RendererBrowser> browser = BrowserFor(page);
    const uint64_t frame_id = webkit_frame_get_id(web_frame);
    auto it = frames_.find(frame_id);
    if (it != frames_.end()) {
      const FrameState previous = it->second;
      frames_.erase(it);
      ReleaseDocument(browser.get(), previous);
    }
    FrameState state;
    state.page_id = webkit_web_page_get_id(page);
    const char* uri = webkit_frame_get_uri(web_frame);
    state.frame =
        new RendererFrame(frame_id, webkit_frame_is_main_frame(web_frame), uri ? uri : "");
    if (state.frame->IsMain()) browser->SetMainFrame(state.frame.get());
    JSCContext* js = webkit_frame_get_js_context(web_frame);
    state.context = CefV8Context::Create(js, browser.get(), state.frame.get());
    g_object_unref(js);
    frames_[frame_id] = state;
    Watch(state.page_id, web_frame);
    handler_->OnContextCreated(browser.get(), state.frame.get(), state.context);
  }

  // Installs the watches in the frame's new document.
  void Watch(uint64_t page_id, WebKitFrame* frame) {
    JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, watch_world_.get());
    const WatchSource where{page_id, webkit_frame_get_id(frame)};
    auto forget = [](gpointer data) { delete static_cast<WatchSource*>(data); };
    JSCValue* focus_report =
        jsc_value_new_function(js, nullptr, G_CALLBACK(OnFocusReport), new WatchSource(where),
                               forget, G_TYPE_NONE, 1, G_TYPE_INT);
    RunWatch(js, kFocusWatchSource, focus_report);
    JSCValue* error_report = jsc_value_new_function(
        js, nullptr, G_CALLBACK(OnErrorReport), new WatchSource(where), forget, G_TYPE_NONE, 5,
        G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT, G_TYPE_STRING);
    RunWatch(js, kErrorWatchSource, error_report);
    g_object_unref(js);
  }

  // Calls the watch made by `source` with `report`, whose reference it takes.
  static void RunWatch(JSCContext* js, const char* source, JSCValue* report) {
    JSCValue* install = jsc_context_evaluate(js, source, -1);
    if (install && jsc_value_is_function(install)) {
      JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, report, G_TYPE_NONE);
      if (result) g_object_unref(result);
    }
    jsc_context_clear_exception(js);
    if (install) g_object_unref(install);
    g_object_unref(report);
  }

  void FocusChanged(const WatchSource& source, int kind) {
    auto browser = browsers_.find(source.page_id);
    auto frame = frames_.find(source.frame_id);
    if (browser == browsers_.end() || frame == frames_.end()) return;
    CefRefPtr<CefDOMNode> node = kind == 0 ? nullptr : new CefDOMNode(kind == 2);
    handler_->OnFocusedNodeChanged(browser->second.get(), frame->second.frame.get(), node);
  }

  void ExceptionUncaught(const WatchSource& source, const char* message, const char* script,
                         int line, int column, const char* stack) {
    auto browser = browsers_.find(source.page_id);
    auto frame = frames_.find(source.frame_id);
    if (browser == browsers_.end() || frame == frames_.end()) return;
    CefRefPtr<CefV8Exception> exception = new CefV8Exception(
        message ? message : "", script ? script : "", std::max(line, 0), std::max(column, 0));
    handler_->OnUncaughtException(browser->second.get(), frame->second.frame.get(),
                                  frame->second.context, exception,
                                  CefV8StackTrace::Parse(stack ? stack : ""));
  }

  // The request that loads a new document into the page's main frame is
  // the one for the address the page now loads (WebKit sets it as the load
  // starts, and moves it along a redirect only once the redirected request
  // has gone out). Its resources have addresses of their own, and where the
  // request says what it is for (HTTP), one for anything but a top-level
  // document (a frame, a script's fetch of the page's own address) is none.
  // Returning TRUE cancels the request, and with it the load.
  gboolean RequestSending(WebKitWebPage* page, WebKitURIRequest* request,
                          WebKitURIResponse* redirected_response) {
    const char* uri = webkit_uri_request_get_uri(request);
    const bool is_redirect = redirected_response != nullptr;
    const char* loading = is_redirect ? webkit_uri_response_get_uri(redirected_response) : uri;
    if (!uri || !loading || g_strcmp0(loading, webkit_web_page_get_uri(page)) != 0) return FALSE;
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
      const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest");
      if (destination && g_strcmp0(destination, "document") != 0) return FALSE;
    }
    CefRefPtr<RendererBrowser> browser = BrowserFor(page);
    // The frame of the document being replaced; a page's first load has
    // none yet.
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (!frame) frame = new RendererFrame(0, true);
    CefRefPtr<CefRequest> navigation =
        CefRequestFromWebKit(uri, webkit_uri_request_get_http_method(request),
                             webkit_uri_request_get_http_headers(request));
    return handler_->OnBeforeNavigation(browser.get(), frame, navigation, NAVIGATION_OTHER,
                                        is_redirect)
               ? TRUE
               : FALSE;
  }

  gboolean MessageReceived(WebKitWebPage* page, WebKitUserMessage* user_message) {
    const char* name = webkit_user_message_get_name(user_message);
    if (!name || !*name) return FALSE;
    CefRefPtr<RendererBrowser> browser = BrowserFor(page);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    ReadListValue(webkit_user_message_get_parameters(user_message), *message->GetArgumentList());
    // An unhandled message goes on to the page's other receivers, and a
    // sender waiting for a reply hears that nobody took it.
    return handler_->OnProcessMessageReceived(browser.get(), PID_BROWSER, message) ? TRUE : FALSE;
  }

 public:
  static RenderProcess* g_process;

 private:
  const CefRefPtr<CefApp> application_;
  const CefRefPtr<CefRenderProcessHandler> handler_;
  const GObjectRef<WebKitScriptWorld> watch_world_;
  std::map<uint64_t, CefRefPtr<RendererBrowser>> browsers_;
  std::map<uint64_t, FrameState> frames_;
};

RenderProcess* RenderProcess::g_process = nullptr;

}  // namespace

void CefRunRenderProcess(WebKitWebExtension* extension, CefRefPtr<CefApp> application) {
  if (RenderProcess::g_process || !extension) return;
  RenderProcess::g_process = new RenderProcess(application);
  RenderProcess::g_process->Start(extension);
}
