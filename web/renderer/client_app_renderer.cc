/*
 * Implements the web-process application object. It registers page functions per (message name,
 * browser id) and calls them when a matching process message arrives. It also forwards each
 * renderer call-back to the render delegates, which are created once the render thread exists.
 * OnContextCreated installs `app` and informs the delegates only for bundle documents.
 * OnContextReleased drops every page function registered from the released context, so later
 * messages cannot reach a dead document.
 */
#include "web/renderer/client_app_renderer.h"

#include <glib.h>
#include <jsc/jsc.h>

#include "platform/cef/renderer/jsc_values.h"
#include "web/renderer/client_app_extension_handler.h"
#include "web/renderer/client_app_values.h"
#include "web/renderer/client_renderer.h"

namespace {

// The bridge belongs to the pages of the bundle. A document from anywhere
// else (a remote frame inside one of our pages, a page navigated to, an
// about:blank or data: frame) could otherwise reach files and programs
// through it.
bool IsBundleDocument(const std::string& url) {
  // Each URL character is lowered before comparing, so the lowercase scheme also matches
  // "TBRES:/x" or "TbRes:/x".
  static const char kScheme[] = "tbres:";
  const size_t length = sizeof(kScheme) - 1;
  // Shorter than the six scheme characters (e.g. "tbre") cannot match and must not be indexed past
  // its end.
  if (url.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (g_ascii_tolower(url[i]) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

client_app::client_app() = default;

void client_app::SetMessageCallback(const std::string& message_name, int browser_id,
                                    CefRefPtr<CefV8Context> context, JSCValue* function) {
  // operator[] either creates the entry or overwrites one registered earlier for the same name and
  // browser, so the latest registration wins.
  Callback& entry = callback_map_[CallbackKey(message_name, browser_id)];
  entry.context = context;
  // The entry takes its own reference to the function, which keeps the function alive until the
  // entry is erased or replaced.
  entry.function = GObjectRef<JSCValue>::Retain(function);
}

bool client_app::RemoveMessageCallback(const std::string& message_name, int browser_id) {
  return callback_map_.erase(CallbackKey(message_name, browser_id)) > 0;
}

void client_app::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  // The delegate set is filled here, so delegates only see the call-backs that follow; any events
  // before this reach only delegates a subclass added through render_delegates().
  client_renderer::CreateRenderDelegates(render_delegates_);
  for (const auto& delegate : render_delegates_) delegate->OnRenderThreadCreated(this, extra_info);
}

void client_app::OnWebKitInitialized() {
  for (const auto& delegate : render_delegates_) delegate->OnWebKitInitialized(this);
}

void client_app::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : render_delegates_) delegate->OnBrowserCreated(this, browser);
}

void client_app::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : render_delegates_) delegate->OnBrowserDestroyed(this, browser);
}

CefRefPtr<CefLoadHandler> client_app::GetLoadHandler() {
  // Asked in set order (by address); the first non-null handler ends the search.
  for (const auto& delegate : render_delegates_) {
    if (CefRefPtr<CefLoadHandler> handler = delegate->GetLoadHandler(this)) return handler;
  }
  return nullptr;
}

bool client_app::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, NavigationType navigation_type,
                                    bool is_redirect) {
  for (const auto& delegate : render_delegates_) {
    // Short-circuits: a delegate that cancels keeps the later delegates from being asked.
    if (delegate->OnBeforeNavigation(this, browser, frame, request, navigation_type, is_redirect)) {
      return true;
    }
  }
  return false;
}

void client_app::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
  // Neither `app` nor the delegates' functions (`tbQuery`) for a document
  // that is not ours.
  if (!frame || !IsBundleDocument(frame->GetURL())) return;
  // `app` is installed before the delegates run, so it already exists when their functions (such
  // as `tbQuery`) are added.
  ClientAppExtensionHandler::Install(context, this);
  for (const auto& delegate : render_delegates_) {
    delegate->OnContextCreated(this, browser, frame, context);
  }
}

void client_app::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
  for (const auto& delegate : render_delegates_) {
    delegate->OnContextReleased(this, browser, frame, context);
  }
  // erase returns the next iterator, so entries can be removed while walking the map; every entry
  // of the released context goes, across all names and browsers.
  for (auto it = callback_map_.begin(); it != callback_map_.end();) {
    if (it->second.context->IsSame(context)) {
      it = callback_map_.erase(it);
    } else {
      ++it;
    }
  }
}

void client_app::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context,
                                     CefRefPtr<CefV8Exception> exception,
                                     CefRefPtr<CefV8StackTrace> stack_trace) {
  for (const auto& delegate : render_delegates_) {
    delegate->OnUncaughtException(this, browser, frame, context, exception, stack_trace);
  }
}

void client_app::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefDOMNode> node) {
  for (const auto& delegate : render_delegates_) {
    delegate->OnFocusedNodeChanged(this, browser, frame, node);
  }
}

bool client_app::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) {
  for (const auto& delegate : render_delegates_) {
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  // Without any registered function, or without a browser or message to look up, there is nothing
  // to call.
  if (callback_map_.empty() || !browser || !message) return false;
  auto it = callback_map_.find(CallbackKey(message->GetName(), browser->GetIdentifier()));
  if (it == callback_map_.end()) return false;
  // The function may remove (or replace) its own entry while it runs.
  const CefRefPtr<CefV8Context> context = it->second.context;
  const GObjectRef<JSCValue> function = it->second.function;
  // A context that is no longer valid cannot run the function; the message stays unhandled.
  if (!context->IsValid()) return false;

  JSCContext* js = context->GetJSContext();
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  // The name and argument array are freshly created values; adopting them releases them when this
  // method returns.
  GObjectRef<JSCValue> name = GObjectRef<JSCValue>::Adopt(NewJSCString(js, message->GetName()));
  GObjectRef<JSCValue> arguments =
      GObjectRef<JSCValue>::Adopt(jsc_value_new_array(js, G_TYPE_NONE));
  // Copies the message's arguments into the new array, so the function receives them as a page
  // array.
  SetList(list, arguments.get());
  JSCValue* parameters[] = {name.get(), arguments.get()};
  GObjectRef<JSCValue> result =
      GObjectRef<JSCValue>::Adopt(jsc_value_function_callv(function.get(), 2, parameters));
  // Only a boolean true counts as handled: a thrown exception, a missing result or a truthy
  // non-boolean such as 1 all give false.
  const bool handled = result && !jsc_context_get_exception(js) &&
                       jsc_value_is_boolean(result.get()) && jsc_value_to_boolean(result.get());
  // Cleared unconditionally so an exception from this call does not linger in the context and
  // confuse the next check.
  jsc_context_clear_exception(js);
  return handled;
}
