/*
 * Converts values in both directions between page (JavaScriptCore) arrays and message lists. Page
 * to message, SetPageArray and SetListValue recurse through nested arrays. A shared Walk records
 * the depth, the total entry count and the arrays on the current path, so that overly deep
 * nesting, arrays that contain themselves and oversized totals are all refused. Message to page,
 * NewPageValue builds one new page value per list entry and recurses into nested lists through
 * SetList.
 */
#include "web/renderer/client_app_values.h"

#include <jsc/jsc.h>

#include <vector>

#include "platform/cef/common/gobject_ref.h"
#include "platform/cef/renderer/jsc_values.h"

namespace {

// Where a page-to-message conversion stands.
struct Walk {
  // Used only to turn page strings into UTF-8 and to reach the JS context for exception checks.
  CefV8Context* context;
  int depth = 0;
  // Running total across every nested array, checked against kMaxListEntries before each array is
  // sized.
  size_t entries = 0;
  std::vector<JSCValue*> arrays;  // the arrays being converted, outermost first
};

// Declared ahead because it and SetListValue call each other.
bool SetPageArray(Walk& walk, JSCValue* source, CefListValue& target);

bool SetListValue(Walk& walk, CefListValue& list, size_t index, JSCValue* value) {
  if (jsc_value_is_array(value)) {
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    if (!SetPageArray(walk, value, *nested)) return false;
    list.SetList(index, nested);
  } else if (jsc_value_is_string(value)) {
    list.SetString(index, walk.context->StringToUtf8(value));
  } else if (jsc_value_is_boolean(value)) {
    list.SetBool(index, jsc_value_to_boolean(value));
  } else if (JSCValueIsInt32(value)) {
    list.SetInt(index, static_cast<int>(jsc_value_to_double(value)));
  } else if (jsc_value_is_number(value)) {
    list.SetDouble(index, jsc_value_to_double(value));
  }
  return true;  // anything else stays null
}

bool SetPageArray(Walk& walk, JSCValue* source, CefListValue& target) {
  // The top-level argument list enters at depth 0, so it counts as the first of kMaxListDepth
  // levels.
  if (walk.depth >= kMaxListDepth) return false;
  // Each object has one wrapper while it lives, so a wrapper met again on
  // the way down is the same array.
  for (JSCValue* outer : walk.arrays) {
    if (outer == source) return false;
  }
  JSCContext* js = walk.context->GetJSContext();
  GObjectRef<JSCValue> length_value =
      GObjectRef<JSCValue>::Adopt(jsc_value_object_get_property(source, "length"));
  if (jsc_context_get_exception(js)) return false;
  const double length = jsc_value_to_double(length_value.get());
  // The negated test also rejects NaN. The subtraction cannot wrap, because entries never exceeds
  // the limit: with 1048000 entries already, a length of 600 exceeds the remaining 576 and is
  // refused.
  if (!(length >= 0) || length > static_cast<double>(kMaxListEntries - walk.entries)) return false;
  const size_t count = static_cast<size_t>(length);
  // Counts the whole declared length up front, holes included, before any element is read.
  walk.entries += count;
  ++walk.depth;
  walk.arrays.push_back(source);
  target.SetSize(count);
  for (size_t i = 0; i < count; ++i) {
    GObjectRef<JSCValue> element = GObjectRef<JSCValue>::Adopt(
        jsc_value_object_get_property_at_index(source, static_cast<guint>(i)));
    // A getter of the page's may throw: the message is not sent then.
    if (!element || jsc_context_get_exception(js)) return false;
    // On any false the whole conversion stops and the Walk is discarded, so the unmatched push and
    // depth increment do not matter.
    if (!SetListValue(walk, target, i, element.get())) return false;
  }
  walk.arrays.pop_back();
  --walk.depth;
  return true;
}

// Returns a new value that the caller takes ownership of.
JSCValue* NewPageValue(JSCContext* context, const CefListValue& list, size_t index) {
  switch (list.GetType(index)) {
    case VTYPE_BOOL:
      return jsc_value_new_boolean(context, list.GetBool(index));
    case VTYPE_INT:
      return jsc_value_new_number(context, list.GetInt(index));
    case VTYPE_DOUBLE:
      return jsc_value_new_number(context, list.GetDouble(index));
    case VTYPE_STRING:
      return NewJSCString(context, list.GetString(index));
    case VTYPE_LIST: {
      JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
      // Nested lists recurse with no depth check; their depth is only as deep as the message that
      // carries them.
      SetList(list.GetList(index), array);
      return array;
    }
    // Null, binary and dictionary entries, along with any other type, all reach the page as null.
    default:
      return jsc_value_new_null(context);
  }
}

}  // namespace

bool SetList(CefRefPtr<CefV8Context> context, JSCValue* source, CefRefPtr<CefListValue> target) {
  if (!context || !source || !target || !jsc_value_is_array(source)) return false;
  Walk walk;
  walk.context = context.get();
  return SetPageArray(walk, source, *target);
}

void SetList(CefRefPtr<CefListValue> source, JSCValue* target) {
  if (!source || !target) return;
  JSCContext* context = jsc_value_get_context(target);
  for (size_t i = 0; i < source->GetSize(); ++i) {
    // Adopted so that each new value is released once the array holds it.
    GObjectRef<JSCValue> value = GObjectRef<JSCValue>::Adopt(NewPageValue(context, *source, i));
    jsc_value_object_set_property_at_index(target, static_cast<guint>(i), value.get());
  }
}
