/*
 * Gives a page's script context a window.app object holding sendMessage, setMessageCallback and
 * removeMessageCallback, each a native function that routes through Execute. Install shares one
 * refcounted handler among the three functions, each bound to its name and arity in a
 * NativeFunction record that JavaScriptCore deletes through the destroy callback. Execute either
 * sends a process message to the browser process or registers or removes a callback with
 * client_app. Misuse reaches the page as a thrown error.
 */
#include "web/client_app_extension_handler.h"

#include <jsc/jsc.h>

#include "web/client_app_values.h"

namespace {

constexpr char kInvalidArguments[] = "Invalid method arguments";

// One of the three page functions.
struct NativeFunction {
  CefRefPtr<ClientAppExtensionHandler> handler;
  const char* name;
  guint arity;
};

// Runs on each call from the page. It pads or trims the page's arguments to the function's arity,
// calls Execute, and turns a non-empty exception into a thrown error with a null return.
JSCValue* CallNative(GPtrArray* page_arguments, gpointer data) {
  const NativeFunction* function = static_cast<NativeFunction*>(data);
  JSCContext* js = jsc_context_get_current();
  // As a script wrapper of fixed arity would: missing ones are undefined,
  // extra ones are not passed on.
  std::vector<GObjectRef<JSCValue>> held;
  std::vector<JSCValue*> arguments;
  for (guint i = 0; i < function->arity; ++i) {
    if (i < page_arguments->len) {
      arguments.push_back(static_cast<JSCValue*>(page_arguments->pdata[i]));
    } else {
      // The padding values are owned by held, so they stay alive until Execute has returned. The
      // page's own values are only borrowed from its array.
      held.push_back(GObjectRef<JSCValue>::Adopt(jsc_value_new_undefined(js)));
      arguments.push_back(held.back().get());
    }
  }
  GObjectRef<JSCValue> retval;
  std::string exception;
  function->handler->Execute(function->name, nullptr, arguments, retval, exception);
  if (!exception.empty()) {
    jsc_context_throw(js, exception.c_str());
    return nullptr;
  }
  // A null answer would read as null in the page; nothing is undefined.
  if (!retval) return jsc_value_new_undefined(js);
  // The result takes a reference of its own, because retval drops its reference when this function
  // returns.
  return static_cast<JSCValue*>(g_object_ref(retval.get()));
}

}  // namespace

ClientAppExtensionHandler::ClientAppExtensionHandler(CefRefPtr<client_app> app) : app_(app) {}

void ClientAppExtensionHandler::Install(CefRefPtr<CefV8Context> context,
                                        CefRefPtr<client_app> app) {
  if (!context || !context->IsValid()) return;
  JSCContext* js = context->GetJSContext();
  CefRefPtr<ClientAppExtensionHandler> handler = new ClientAppExtensionHandler(app);
  GObjectRef<JSCValue> global = GObjectRef<JSCValue>::Adopt(jsc_context_get_global_object(js));
  GObjectRef<JSCValue> object =
      GObjectRef<JSCValue>::Adopt(jsc_value_object_get_property(global.get(), "app"));
  // A missing property reads as undefined, hence the truth test. An existing app that is falsy or
  // not an object, such as 0 or a string, is replaced by a fresh writable, enumerable object. An
  // existing object keeps its other properties.
  if (!object || !jsc_value_to_boolean(object.get()) || !jsc_value_is_object(object.get())) {
    object = GObjectRef<JSCValue>::Adopt(jsc_value_new_object(js, nullptr, nullptr));
    jsc_value_object_define_property_data(
        global.get(), "app",
        static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_ENUMERABLE |
                                           JSC_VALUE_PROPERTY_WRITABLE),
        object.get());
  }
  const struct {
    const char* name;
    guint arity;
  } functions[] = {{"sendMessage", 2}, {"setMessageCallback", 2}, {"removeMessageCallback", 1}};
  for (const auto& entry : functions) {
    auto* native = new NativeFunction{handler, entry.name, entry.arity};
    GObjectRef<JSCValue> function = GObjectRef<JSCValue>::Adopt(jsc_value_new_function_variadic(
        js, entry.name, G_CALLBACK(CallNative), native,
        [](gpointer data) { delete static_cast<NativeFunction*>(data); }, JSC_TYPE_VALUE));
    jsc_value_object_set_property(object.get(), entry.name, function.get());
  }
  // Leaves no exception pending from the lookups and definitions above.
  jsc_context_clear_exception(js);
}

bool ClientAppExtensionHandler::Execute(const std::string& name, JSCValue* /*object*/,
                                        const std::vector<JSCValue*>& arguments,
                                        GObjectRef<JSCValue>& retval, std::string& exception) {
  // Nothing is done for a document that has gone.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (name == "sendMessage") {
    // CallNative always passes two arguments here. A call with one therefore gets undefined as its
    // second, which is not an array, so the message goes out with an empty argument list. Without
    // a browser, the call sends nothing and raises no error.
    if ((arguments.size() == 1 || arguments.size() == 2) && jsc_value_is_string(arguments[0])) {
      if (!context || !context->GetBrowser()) return true;
      const std::string message_name = context->StringToUtf8(arguments[0]);
      // An empty name falls through to the invalid-arguments error.
      if (!message_name.empty()) {
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(message_name);
        if (arguments.size() == 2 && jsc_value_is_array(arguments[1]) &&
            !SetList(context, arguments[1], message->GetArgumentList())) {
          exception = kInvalidArguments;
          return true;
        }
        context->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
        return true;
      }
    }
  } else if (name == "setMessageCallback") {
    if (arguments.size() == 2 && jsc_value_is_string(arguments[0]) &&
        jsc_value_is_function(arguments[1])) {
      // Without a browser, the registration is skipped silently.
      if (context && context->GetBrowser()) {
        app_->SetMessageCallback(context->StringToUtf8(arguments[0]),
                                 context->GetBrowser()->GetIdentifier(), context, arguments[1]);
      }
      return true;
    }
  } else if (name == "removeMessageCallback") {
    if (arguments.size() == 1 && jsc_value_is_string(arguments[0])) {
      bool removed = false;
      if (context && context->GetBrowser()) {
        removed = app_->RemoveMessageCallback(context->StringToUtf8(arguments[0]),
                                              context->GetBrowser()->GetIdentifier());
      }
      retval =
          GObjectRef<JSCValue>::Adopt(jsc_value_new_boolean(jsc_context_get_current(), removed));
      return true;
    }
  }
  // Every call of the wrong shape ends here. Execute always returns true, so the outcome is
  // carried only by exception and retval.
  exception = kInvalidArguments;
  return true;
}
