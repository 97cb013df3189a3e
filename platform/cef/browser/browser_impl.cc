/*
 * Ties each WebKitWebView to one BrowserImpl. Create puts the view inside an empty GTK bin,
 * records the browser in a UI-thread map keyed by view, and connects four view signals whose
 * handlers get the raw BrowserImpl pointer. Calls made on other threads (LoadURL,
 * ExecuteJavaScript, SendProcessMessage) are posted to the UI thread, and each does nothing once
 * view_ is null. The view's "destroy" signal runs Closed, which disconnects the handlers, clears
 * view_, drops the map entry and the view reference, and posts OnBeforeClose. CloseAll counts
 * these posted notices and pumps the loop until each has run or been dropped.
 */
#include "platform/cef/browser/browser_impl.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/client_load.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_url.h"
#include "platform/cef/common/process_message_variant.h"
#include "platform/cef/browser/web_context.h"

namespace {

// The open browsers, by view. UI thread only.
std::map<WebKitWebView*, CefRefPtr<BrowserImpl>>& OpenBrowsers() {
  // Allocated once and never freed, so the map outlives static destruction. Each entry's reference
  // keeps its BrowserImpl alive while its view is open.
  static auto* browsers = new std::map<WebKitWebView*, CefRefPtr<BrowserImpl>>();
  return *browsers;
}

// Close notices posted and not yet delivered.
int g_close_notices_pending = 0;

// g_utf8_validate_len with an explicit length also rejects embedded NUL bytes. That matters
// because SendNow hands the name to WebKit as a C string, which a NUL would cut short.
bool ValidMessageName(const std::string& name) {
  return !name.empty() && g_utf8_validate_len(name.data(), name.size(), nullptr);
}

// A frame that forwards every call to its browser. It stands only for the main frame, and it holds
// a reference that keeps the browser alive.
class MainFrame : public CefFrame {
 public:
  explicit MainFrame(CefRefPtr<BrowserImpl> browser) : browser_(browser) {}

  bool IsMain() override { return true; }
  void LoadURL(const std::string& url) override { browser_->LoadURL(url); }
  // WebKit's evaluate call takes no start line, so start_line is dropped.
  void ExecuteJavaScript(const std::string& code, const std::string& script_url,
                         int /*start_line*/) override {
    browser_->ExecuteJavaScript(code, script_url);
  }
  std::string GetURL() override { return browser_->GetURL(); }

 private:
  const CefRefPtr<BrowserImpl> browser_;

  IMPLEMENT_REFCOUNTING(MainFrame);
};

}  // namespace

// Null when Create refuses the parent. Otherwise OnAfterCreated runs before the first load, so the
// client holds the browser before any page signal fires. An empty URL loads nothing.
CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& window_info,
                                                        CefRefPtr<CefClient> client,
                                                        const std::string& url,
                                                        const CefBrowserSettings& /*settings*/) {
  CefRefPtr<BrowserImpl> browser = BrowserImpl::Create(window_info, client);
  if (!browser) return nullptr;
  CefRefPtr<CefLifeSpanHandler> life_span = client ? client->GetLifeSpanHandler() : nullptr;
  if (life_span) life_span->OnAfterCreated(browser.get());
  if (!url.empty()) browser->LoadURL(url);
  return browser.get();
}

CefRefPtr<BrowserImpl> BrowserImpl::Create(const CefWindowInfo& window_info,
                                           CefRefPtr<CefClient> client) {
  WebKitWebContext* context = cef_internal::GetWebContext();
  GtkWidget* parent = window_info.parent_window;
  // Refuses off the UI thread, before CefInitialize has made a context, or when the parent is not
  // a GtkBin or already has a child, since a bin holds one child.
  if (!CefCurrentlyOn(TID_UI) || !context || !parent || !GTK_IS_BIN(parent) ||
      gtk_bin_get_child(GTK_BIN(parent))) {
    return nullptr;
  }
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                   cef_internal::GetWebSettings(), nullptr));
  // Sinking the floating reference makes it the one view_ owns. The container adds its own, so the
  // view lives until Closed unrefs it.
  g_object_ref_sink(view);
  if (window_info.transparent_painting) {
    const GdkRGBA transparent = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &transparent);
  }
  CefRefPtr<BrowserImpl> browser = new BrowserImpl(view, parent, client);
  // Registered before the signals are connected, so FromView finds the browser from inside any
  // handler.
  OpenBrowsers()[view] = browser;
  // The handlers get a raw pointer. The map's reference keeps it valid until Closed disconnects
  // every handler bound to this same pointer.
  g_signal_connect(view, "destroy", G_CALLBACK(OnDestroy), browser.get());
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnUserMessage), browser.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated),
                   browser.get());
  g_signal_connect(view, "notify::uri", G_CALLBACK(OnUriChanged), browser.get());
  gtk_container_add(GTK_CONTAINER(parent), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  return browser;
}

CefRefPtr<BrowserImpl> BrowserImpl::FromView(WebKitWebView* view) {
  auto it = OpenBrowsers().find(view);
  return it == OpenBrowsers().end() ? nullptr : it->second;
}

// Keys are copied first because destroying a view runs Closed, which erases from the map.
// Iterating the map directly would be cut short by that erase. The loop then pumps until every
// close notice posted by Closed has run or been dropped.
void BrowserImpl::CloseAll() {
  std::vector<WebKitWebView*> views;
  for (const auto& entry : OpenBrowsers()) views.push_back(entry.first);
  for (WebKitWebView* view : views) gtk_widget_destroy(GTK_WIDGET(view));
  while (g_close_notices_pending > 0) g_main_context_iteration(nullptr, TRUE);
}

// The identifier is WebKit's page id for the view, so IsSame compares browsers by page.
BrowserImpl::BrowserImpl(WebKitWebView* view, GtkWidget* parent, CefRefPtr<CefClient> client)
    : view_(view),
      parent_(parent),
      client_(client),
      identifier_(static_cast<int>(webkit_web_view_get_page_id(view))) {}

BrowserImpl::~BrowserImpl() = default;

// A new frame object on each call.
CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() { return new MainFrame(this); }

#ifdef TAMBLIN_BENCH_PROBE
// Bench builds only: one line on standard error for each message between a
// page and the client, stamped with the wall clock in milliseconds, from
// which bench/library_5000.sh reads when the page asked and was answered.
static void ProbeMessage(const char* direction, const std::string& name,
                         const std::string& argument) {
  // g_get_real_time gives microseconds, so dividing by 1000 prints milliseconds to three decimals:
  // 1500 µs prints as 1.500.
  std::fprintf(stderr, "bench-probe %.3f %s %s %s\n", g_get_real_time() / 1000.0, direction,
               name.c_str(), argument.c_str());
}
#endif

// Only the renderer can be a target. The call fails for a missing message, an invalid name, or
// arguments that cannot be converted. On the UI thread it sends at once and reports whether the
// view was still open. From another thread it answers true once the send is posted, even if the
// view closes first.
bool BrowserImpl::SendProcessMessage(CefProcessId target_process,
                                     CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_RENDERER || !message || !ValidMessageName(message->GetName())) {
    return false;
  }
  // The wire form is the copy handed to the UI thread.
  GVariant* parameters = ListValueToVariant(*message->GetArgumentList());
  if (!parameters) return false;
  if (CefCurrentlyOn(TID_UI)) {
    const bool open = view_ != nullptr;
    SendNow(message->GetName(), parameters);
    g_variant_unref(parameters);
    return open;
  }
  // self keeps the browser alive until the task runs. held unrefs the variant when the last copy
  // of the task goes, even if the task is dropped undelivered.
  CefRefPtr<BrowserImpl> self(this);
  const std::string name = message->GetName();
  std::shared_ptr<GVariant> held(parameters, g_variant_unref);
  CefPostTask(TID_UI,
              NewCefRunnableFunction([self, name, held] { self->SendNow(name, held.get()); }));
  return true;
}

void BrowserImpl::SendNow(const std::string& name, GVariant* parameters) {
  if (!view_) return;  // closed meanwhile: dropped
  WebKitUserMessage* message = webkit_user_message_new(name.c_str(), parameters);
#ifdef TAMBLIN_BENCH_PROBE
  // The last argument when it is text: the file a replay's details answer.
  std::string last;
  // Each child is read as a boxed variant. With 3 children, the child at index 2 is inspected.
  const gsize count = g_variant_n_children(parameters);
  if (count > 0) {
    GVariant* boxed = g_variant_get_child_value(parameters, count - 1);
    GVariant* value = g_variant_get_variant(boxed);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      last = g_variant_get_string(value, nullptr);
    }
    g_variant_unref(value);
    g_variant_unref(boxed);
  }
  ProbeMessage("to-page", name, last);
#endif
  // No callback is given, so the send is not confirmed.
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
}

// Does nothing off the UI thread or once the view is closed; force_close is ignored. When DoClose
// answers true, the view is left for the client to destroy.
void BrowserImpl::CloseBrowser(bool /*force_close*/) {
  if (!CefCurrentlyOn(TID_UI) || !view_) return;
  CefRefPtr<CefLifeSpanHandler> life_span = client_ ? client_->GetLifeSpanHandler() : nullptr;
  if (life_span && life_span->DoClose(this)) return;
  gtk_widget_destroy(GTK_WIDGET(view_));  // Closed() follows from "destroy"
}

void BrowserImpl::LoadURL(const std::string& url) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, NewCefRunnableMethod(this, &BrowserImpl::LoadURL, url));
    return;
  }
  if (!view_) return;
  // NoteClientLoad receives the same canonical string that WebKit loads.
  const std::string canonical = cef_internal::CanonicalizeCustomStandardURL(url);
  cef_internal::NoteClientLoad(view_, canonical);
  webkit_web_view_load_uri(view_, canonical.c_str());
}

void BrowserImpl::ExecuteJavaScript(const std::string& code, const std::string& script_url) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI,
                NewCefRunnableMethod(this, &BrowserImpl::ExecuteJavaScript, code, script_url));
    return;
  }
  if (!view_) return;
  // The explicit length covers the whole code. A null source URI stands for an empty script_url.
  // No callback is given, so the result is discarded.
  webkit_web_view_evaluate_javascript(view_, code.data(), static_cast<gssize>(code.size()), nullptr,
                                      script_url.empty() ? nullptr : script_url.c_str(), nullptr,
                                      nullptr, nullptr);
}

std::string BrowserImpl::GetURL() {
  // GetURL may run on any thread while UpdateURL writes on the UI thread.
  std::lock_guard<std::mutex> hold(url_lock_);
  return url_;
}

void BrowserImpl::UpdateURL() {
  // The URI is read outside the lock because view_ is touched only on the UI thread. After Closed,
  // view_ is null and url_ becomes empty.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  std::lock_guard<std::mutex> hold(url_lock_);
  url_ = uri ? uri : "";
}

// A second call returns early because view_ is already null. self keeps the object alive, since
// erasing the map entry may drop the last other reference.
void BrowserImpl::Closed() {
  if (!view_) return;
  CefRefPtr<BrowserImpl> self(this);
  WebKitWebView* view = view_;
  // Handlers are disconnected first, so no later signal reaches this object once view_ is cleared.
  g_signal_handlers_disconnect_by_data(view, this);
  view_ = nullptr;
  UpdateURL();
  OpenBrowsers().erase(view);
  g_object_unref(view);
  // As the embedding API closes a browser: later, from the loop.
  // Counted until the notice is delivered or dropped.
  ++g_close_notices_pending;
  // The deleter runs when the last copy of the task's lambda is destroyed, whether the task ran or
  // was dropped. Either way, the counter that CloseAll waits on goes back down.
  std::shared_ptr<void> pending(nullptr, [](void*) { --g_close_notices_pending; });
  CefPostTask(TID_UI, NewCefRunnableFunction([self, pending] {
                CefRefPtr<CefLifeSpanHandler> life_span =
                    self->client_ ? self->client_->GetLifeSpanHandler() : nullptr;
                if (life_span) life_span->OnBeforeClose(self.get());
              }));
}

// The GTK "destroy" handler. It starts Closed.
void BrowserImpl::OnDestroy(GtkWidget* /*view*/, gpointer self) {
  static_cast<BrowserImpl*>(self)->Closed();
}

// self keeps the browser alive through the client's call, even if the client closes it. An empty
// name or no client answers FALSE. Otherwise the answer is TRUE, whatever the client returns.
gboolean BrowserImpl::OnUserMessage(WebKitWebView* /*view*/, WebKitUserMessage* user_message,
                                    gpointer data) {
  CefRefPtr<BrowserImpl> self(static_cast<BrowserImpl*>(data));
  const char* name = webkit_user_message_get_name(user_message);
  if (!name || !*name || !self->client_) return FALSE;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  ReadListValue(webkit_user_message_get_parameters(user_message), *message->GetArgumentList());
#ifdef TAMBLIN_BENCH_PROBE
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  // The probe logs the first argument here, while messages sent to the page log their last.
  ProbeMessage("from-page", name,
               arguments->GetSize() > 0 && arguments->GetType(0) == VTYPE_STRING
                   ? arguments->GetString(0)
                   : std::string());
#endif
  self->client_->OnProcessMessageReceived(self.get(), PID_RENDERER, message);
  return TRUE;
}

// Any reason other than a crash is reported to the client as killed.
void BrowserImpl::OnWebProcessTerminated(WebKitWebView* /*view*/, int reason, gpointer data) {
  CefRefPtr<BrowserImpl> self(static_cast<BrowserImpl*>(data));
  CefRefPtr<CefRequestHandler> handler =
      self->client_ ? self->client_->GetRequestHandler() : nullptr;
  if (!handler) return;
  const TerminationStatus status =
      reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED : TS_PROCESS_WAS_KILLED;
  handler->OnRenderProcessTerminated(self.get(), status);
}

// Keeps the cached URL current for GetURL on any thread.
void BrowserImpl::OnUriChanged(GObject* /*view*/, GParamSpec*, gpointer self) {
  static_cast<BrowserImpl*>(self)->UpdateURL();
}
