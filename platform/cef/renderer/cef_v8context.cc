/*
 * Keeps one process-wide registry of live document contexts, keyed by their JavaScriptCore
 * context. Create registers a new wrapper and invalidates any earlier one for the same key.
 * Invalidate removes only an entry that still points at itself, and GetCurrentContext looks up the
 * engine's current context in the registry. Each wrapper binds a toWellFormed helper when it is
 * built, and StringToUtf8 calls that helper so page strings convert whole.
 */
#include "platform/cef/renderer/cef_v8context.h"

#include <jsc/jsc.h>

#include <map>

namespace {

// The live contexts of this process, by their JavaScriptCore context. Only
// the web process's main thread touches it.
std::map<JSCContext*, CefRefPtr<CefV8Context>>& Live() {
  // The map is allocated once and never freed, so no exit-time destructor runs over its entries.
  static auto* live = new std::map<JSCContext*, CefRefPtr<CefV8Context>>();
  return *live;
}

// Bound to the originals before any page script can replace them.
constexpr char kWellFormedSource[] =
    "(function (apply, wellFormed) {"
    "  return typeof wellFormed === 'function'"
    "      ? function (text) { return apply(wellFormed, text, []); } : null;"
    "})(Reflect.apply, String.prototype.toWellFormed)";

}  // namespace

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  JSCContext* current = jsc_context_get_current();
  if (!current) return nullptr;
  auto it = Live().find(current);
  return it == Live().end() ? nullptr : it->second;
}

CefRefPtr<CefV8Context> CefV8Context::Create(JSCContext* context, CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame) {
  if (!context) return nullptr;
  auto it = Live().find(context);
  // The earlier wrapper's Invalidate finds the entry still its own and erases it before the new
  // wrapper is stored.
  if (it != Live().end()) it->second->Invalidate();
  CefRefPtr<CefV8Context> created = new CefV8Context(context, browser, frame);
  Live()[context] = created;
  return created;
}

CefV8Context::CefV8Context(JSCContext* context, CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame)
    : context_(GObjectRef<JSCContext>::Retain(context)), browser_(browser), frame_(frame) {
  // Evaluated once per wrapper. The script yields null where the engine has no toWellFormed; then
  // well_formed_ stays empty and StringToUtf8 uses the engine's conversion unaided.
  JSCValue* helper = jsc_context_evaluate(context, kWellFormedSource, -1);
  if (helper && jsc_value_is_function(helper)) {
    well_formed_ = GObjectRef<JSCValue>::Adopt(helper);
  } else if (helper) {
    g_object_unref(helper);
  }
  // Any exception the evaluation raised is cleared, so it does not stay pending on the context.
  jsc_context_clear_exception(context);
}

CefV8Context::~CefV8Context() = default;

void CefV8Context::Invalidate() {
  if (!valid_) return;
  valid_ = false;
  well_formed_.reset();
  // Erasing the map entry can drop the last reference and destroy this object mid-method; the
  // local reference keeps it alive until return.
  CefRefPtr<CefV8Context> keep(this);  // the registry may hold the last reference
  auto it = Live().find(context_.get());
  // Only an entry held by this wrapper is erased, so another wrapper registered for the same
  // engine context stays live.
  if (it != Live().end() && it->second.get() == this) Live().erase(it);
}

std::string CefV8Context::StringToUtf8(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return std::string();
  GObjectRef<JSCValue> text = GObjectRef<JSCValue>::Retain(value);
  if (well_formed_) {
    JSCValue* fixed =
        jsc_value_function_call(well_formed_.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE);
    // A failed call or a non-string result falls back to the original value, and the call's
    // exception is cleared.
    if (fixed && jsc_value_is_string(fixed)) {
      text = GObjectRef<JSCValue>::Adopt(fixed);
    } else {
      if (fixed) g_object_unref(fixed);
      jsc_context_clear_exception(context_.get());
    }
  }
  // The bytes come with an explicit size, so the result keeps exactly that many bytes; a 3-byte
  // result gives a 3-character string.
  GBytes* bytes = jsc_value_to_string_as_bytes(text.get());
  if (!bytes) return std::string();
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string utf8(data ? data : "", size);
  g_bytes_unref(bytes);
  return utf8;
}
