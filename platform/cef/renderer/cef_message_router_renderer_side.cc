/*
 * Connects a document's script functions to process messages. OnContextCreated puts the query and
 * cancel functions on the global object, and each function holds a reference to the router. Query
 * records the page's callbacks in requests_ under a (browser id, context id, request id) key and
 * sends a query message. OnProcessMessageReceived looks each answer up by that key and calls the
 * callback in the context found through contexts_. A context gets its id on its first query, so
 * contexts_ holds only documents that queried; OnContextReleased cancels their pending queries and
 * drops the id.
 */
#include "platform/cef/renderer/cef_message_router_renderer_side.h"

#include <jsc/jsc.h>

#include <climits>
#include <vector>

#include "platform/cef/renderer/jsc_values.h"

namespace {

constexpr char kMemberRequest[] = "request";
constexpr char kMemberOnSuccess[] = "onSuccess";
constexpr char kMemberOnFailure[] = "onFailure";
constexpr char kMemberPersistent[] = "persistent";

// Ids count from 1; 0 means "none" (and, in a cancel message, "all").
int NextId(int& last) {
  // From 0 the next id is 1; after INT_MAX it wraps back to 1, so 0 is never handed out.
  last = last == INT_MAX ? 1 : last + 1;
  return last;
}

// Returns null, which the native function returns to the script once the exception is set.
JSCValue* Throw(const std::string& message) {
  jsc_context_throw(jsc_context_get_current(), message.c_str());
  return nullptr;
}

// The member's value when the object has it (itself or through its
// prototypes), else null.
GObjectRef<JSCValue> OptionalMember(JSCValue* object, const char* name) {
  // jsc_value_object_get_property returns a new reference, which Adopt takes over.
  if (!jsc_value_object_has_property(object, name)) return GObjectRef<JSCValue>();
  return GObjectRef<JSCValue>::Adopt(jsc_value_object_get_property(object, name));
}

// The destroy notify for each page function, balancing the AddRef made when the function was
// created.
void ReleaseRouter(void* self) { static_cast<CefMessageRouterRendererSide*>(self)->Release(); }

}  // namespace

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(
    const CefMessageRouterConfig& config) {
  // Both names are defined on the same global object and give the message names, so neither may be
  // empty and they must differ.
  if (config.js_query_function.empty() || config.js_cancel_function.empty() ||
      config.js_query_function == config.js_cancel_function) {
    return nullptr;
  }
  return new CefMessageRouterRendererSide(config);
}

// "cefQuery" sends and receives "cefQueryMsg", the name both processes match on.
CefMessageRouterRendererSide::CefMessageRouterRendererSide(const CefMessageRouterConfig& config)
    : query_function_(config.js_query_function),
      cancel_function_(config.js_cancel_function),
      query_message_name_(config.js_query_function + "Msg"),
      cancel_message_name_(config.js_cancel_function + "Msg") {}

CefMessageRouterRendererSide::~CefMessageRouterRendererSide() = default;

void CefMessageRouterRendererSide::OnContextCreated(CefRefPtr<CefBrowser> /*browser*/,
                                                    CefRefPtr<CefFrame> /*frame*/,
                                                    CefRefPtr<CefV8Context> context) {
  // A context that is already invalid gets no functions.
  if (!context || !context->IsValid()) return;
  JSCContext* js = context->GetJSContext();
  // The global object is returned as a new reference, so Adopt drops it at the end of this method.
  GObjectRef<JSCValue> global = GObjectRef<JSCValue>::Adopt(jsc_context_get_global_object(js));
  // Both page functions share one native signature and differ only in their name and entry point.
  const struct {
    const std::string& name;
    JSCValue* (*call)(GPtrArray*, void*);
  } functions[] = {{query_function_, &OnQueryCall}, {cancel_function_, &OnCancelCall}};
  for (const auto& function : functions) {
    AddRef();  // each function keeps the router until it is collected
    GObjectRef<JSCValue> value = GObjectRef<JSCValue>::Adopt(jsc_value_new_function_variadic(
        js, function.name.c_str(), G_CALLBACK(function.call), this, ReleaseRouter, JSC_TYPE_VALUE));
    // Flags 0 make the property read-only, not enumerable and not deletable, so a page cannot
    // replace the router's functions.
    jsc_value_object_define_property_data(global.get(), function.name.c_str(),
                                          static_cast<JSCValuePropertyFlags>(0), value.get());
  }
}

void CefMessageRouterRendererSide::OnContextReleased(CefRefPtr<CefBrowser> browser,
                                                     CefRefPtr<CefFrame> /*frame*/,
                                                     CefRefPtr<CefV8Context> context) {
  // A document that never queried has no id and nothing to cancel.
  if (!context) return;
  const int context_id = GetIDForContext(context, false);
  if (context_id == 0) return;
  // Request id 0 cancels every pending query of the context, locally and in the browser process.
  SendCancel(browser, context_id, 0);
  // Erasing the id also drops the router's reference to the context.
  contexts_.erase(context_id);
}

// The static trampolines recover the router from the user data given when the functions were made.
JSCValue* CefMessageRouterRendererSide::OnQueryCall(GPtrArray* arguments, void* self) {
  return static_cast<CefMessageRouterRendererSide*>(self)->Query(arguments);
}

JSCValue* CefMessageRouterRendererSide::OnCancelCall(GPtrArray* arguments, void* self) {
  return static_cast<CefMessageRouterRendererSide*>(self)->Cancel(arguments);
}

JSCValue* CefMessageRouterRendererSide::Query(GPtrArray* arguments) {
  // Anything but exactly one argument counts as no object.
  JSCValue* object = arguments->len == 1 ? static_cast<JSCValue*>(arguments->pdata[0]) : nullptr;
  if (!object || !jsc_value_is_object(object)) {
    return Throw("Invalid arguments; expecting a single object");
  }
  // A missing member is not a string, so it throws like a wrong type.
  GObjectRef<JSCValue> request =
      GObjectRef<JSCValue>::Adopt(jsc_value_object_get_property(object, kMemberRequest));
  if (!request || !jsc_value_is_string(request.get())) {
    return Throw(std::string("Invalid arguments; object member '") + kMemberRequest +
                 "' is required and must have type string");
  }
  GObjectRef<JSCValue> on_success = OptionalMember(object, kMemberOnSuccess);
  if (on_success && !jsc_value_is_function(on_success.get())) {
    return Throw(std::string("Invalid arguments; object member '") + kMemberOnSuccess +
                 "' must have type function");
  }
  GObjectRef<JSCValue> on_failure = OptionalMember(object, kMemberOnFailure);
  if (on_failure && !jsc_value_is_function(on_failure.get())) {
    return Throw(std::string("Invalid arguments; object member '") + kMemberOnFailure +
                 "' must have type function");
  }
  GObjectRef<JSCValue> persistent_value = OptionalMember(object, kMemberPersistent);
  if (persistent_value && !jsc_value_is_boolean(persistent_value.get())) {
    return Throw(std::string("Invalid arguments; object member '") + kMemberPersistent +
                 "' must have type boolean");
  }

  // The query function may outlive the document it was put on.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context || !context->GetBrowser()) {  // its document is gone
    return jsc_value_new_undefined(jsc_context_get_current());
  }
  CefRefPtr<CefBrowser> browser = context->GetBrowser();
  // The first query of a document gives it an id, which later lets OnContextReleased find the
  // document's queries.
  const int context_id = GetIDForContext(context, true);
  const bool persistent = persistent_value && jsc_value_to_boolean(persistent_value.get());
  // One counter serves every browser and every context, so request ids are unique across the
  // router until they wrap.
  const int request_id = NextId(last_request_id_);
  const RequestKey key(browser->GetIdentifier(), context_id, request_id);

  // The entry is made before sending, so the answer always finds it.
  RequestInfo& info = requests_[key];
  info.persistent = persistent;
  info.success_callback = on_success;
  info.failure_callback = on_failure;

  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(query_message_name_);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, context_id);
  args->SetInt(1, request_id);
  args->SetString(2, context->StringToUtf8(request.get()));
  args->SetBool(3, persistent);
  // A query that cannot leave would wait for ever: keep none.
  if (!browser->SendProcessMessage(PID_BROWSER, message)) requests_.erase(key);
  // The page gets the id even when the message could not be sent.
  return jsc_value_new_number(context->GetJSContext(), request_id);
}

JSCValue* CefMessageRouterRendererSide::Cancel(GPtrArray* arguments) {
  JSCValue* id = arguments->len == 1 ? static_cast<JSCValue*>(arguments->pdata[0]) : nullptr;
  // With no argument, or with several, id is null here.
  if (!JSCValueIsInt32(id)) return Throw("Invalid arguments; expecting a single integer");
  const int request_id = static_cast<int>(jsc_value_to_double(id));
  bool result = false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // Id 0 would mean "all" on the wire, so the page cannot send it; such a cancel answers false.
  if (request_id != 0 && context && context->GetBrowser()) {
    const int context_id = GetIDForContext(context, false);
    // A document without an id has made no query, so it has nothing to cancel.
    if (context_id != 0) result = SendCancel(context->GetBrowser(), context_id, request_id);
  }
  return jsc_value_new_boolean(jsc_context_get_current(), result);
}

bool CefMessageRouterRendererSide::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                            CefProcessId /*source_process*/,
                                                            CefRefPtr<CefProcessMessage> message) {
  // False lets messages with other names reach the application's other handlers.
  if (!browser || !message || message->GetName() != query_message_name_) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Malformed answers still count as handled, so no other handler sees them.
  if (args->GetSize() < 4 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_INT ||
      args->GetType(2) != VTYPE_BOOL) {
    return true;
  }
  const int context_id = args->GetInt(0);
  const int request_id = args->GetInt(1);
  const bool is_success = args->GetBool(2);
  // The size must match exactly: a success has four entries and a failure five.
  if (is_success ? (args->GetSize() != 4 || args->GetType(3) != VTYPE_STRING)
                 : (args->GetSize() != 5 || args->GetType(3) != VTYPE_INT ||
                    args->GetType(4) != VTYPE_STRING)) {
    return true;
  }

  // The key includes the browser id, so an answer for a query made by another browser matches
  // nothing.
  auto it = requests_.find(RequestKey(browser->GetIdentifier(), context_id, request_id));
  if (it == requests_.end()) return true;
  GObjectRef<JSCValue> function =
      is_success ? it->second.success_callback : it->second.failure_callback;
  // A persistent query stays for further successes, but any failure ends it.
  if (!is_success || !it->second.persistent) requests_.erase(it);
  // A query without a callback for this outcome still ends here, silently.
  if (!function) return true;

  // The callback's own context creates the values passed to it.
  JSCContext* js = jsc_value_get_context(function.get());
  if (is_success) {
    const std::string response = args->GetString(3);
    GObjectRef<JSCValue> text = GObjectRef<JSCValue>::Adopt(NewJSCString(js, response));
    ExecuteCallback(context_id, function.get(), text.get(), nullptr);
  } else {
    const std::string error = args->GetString(4);
    GObjectRef<JSCValue> code =
        GObjectRef<JSCValue>::Adopt(jsc_value_new_number(js, args->GetInt(3)));
    GObjectRef<JSCValue> text = GObjectRef<JSCValue>::Adopt(NewJSCString(js, error));
    ExecuteCallback(context_id, function.get(), code.get(), text.get());
  }
  return true;
}

void CefMessageRouterRendererSide::ExecuteCallback(int context_id, JSCValue* function,
                                                   JSCValue* argument1, JSCValue* argument2) {
  CefRefPtr<CefV8Context> context = GetContextByID(context_id);
  if (!context || !context->IsValid()) return;
  JSCValue* parameters[] = {argument1, argument2};
  // A success passes one argument (the response); a failure passes two (the code and the message).
  JSCValue* result = jsc_value_function_callv(function, argument2 ? 2 : 1, parameters);
  // A call that threw returns null; any other result is a new reference.
  if (result) g_object_unref(result);
  // An exception the callback threw ends with it, as a page's event
  // handler's would.
  jsc_context_clear_exception(context->GetJSContext());
}

int CefMessageRouterRendererSide::GetPendingCount(CefRefPtr<CefBrowser> browser,
                                                  CefRefPtr<CefV8Context> context) const {
  // Without a context, every query of the browser counts; a context the router does not know
  // counts 0, not the whole browser.
  if (!browser) return 0;
  int context_id = 0;
  if (context) {
    for (const auto& entry : contexts_) {
      if (entry.second.get() == context.get()) context_id = entry.first;
    }
    if (context_id == 0) return 0;
  }
  int count = 0;
  for (const auto& entry : requests_) {
    if (std::get<0>(entry.first) == browser->GetIdentifier() &&
        (context_id == 0 || std::get<1>(entry.first) == context_id)) {
      ++count;
    }
  }
  return count;
}

int CefMessageRouterRendererSide::GetIDForContext(CefRefPtr<CefV8Context> context, bool create) {
  // Contexts are matched by the address of their wrapper object.
  for (const auto& entry : contexts_) {
    if (entry.second.get() == context.get()) return entry.first;
  }
  if (!create) return 0;
  // contexts_ keeps a reference to the context until OnContextReleased erases it.
  const int id = NextId(last_context_id_);
  contexts_[id] = context;
  return id;
}

CefRefPtr<CefV8Context> CefMessageRouterRendererSide::GetContextByID(int context_id) const {
  auto it = contexts_.find(context_id);
  return it == contexts_.end() ? nullptr : it->second;
}

bool CefMessageRouterRendererSide::SendCancel(CefRefPtr<CefBrowser> browser, int context_id,
                                              int request_id) {
  if (!browser) return false;
  const int browser_id = browser->GetIdentifier();
  int cancelled = 0;
  // Matching entries are removed here first, so any later answer to them is dropped.
  for (auto it = requests_.begin(); it != requests_.end();) {
    if (std::get<0>(it->first) == browser_id && std::get<1>(it->first) == context_id &&
        (request_id == 0 || std::get<2>(it->first) == request_id)) {
      it = requests_.erase(it);
      ++cancelled;
    } else {
      ++it;
    }
  }
  // No message goes out when nothing was pending; Cancel then answers false.
  if (cancelled == 0) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(cancel_message_name_);
  message->GetArgumentList()->SetInt(0, context_id);
  message->GetArgumentList()->SetInt(1, request_id);
  browser->SendProcessMessage(PID_BROWSER, message);
  return true;
}
