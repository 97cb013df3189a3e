/*
 * Converts a CefListValue to and from the "av" wire form, one nesting level per recursive call.
 * EncodeList boxes each entry in a variant of its own, recurses into nested lists with a depth
 * that starts at 1, and fails as a whole when any level is too deep; ListValueToVariant then sinks
 * the floating result. Decoding accepts any input: ReadListValue empties the list and decodes only
 * an "av", and DecodeList leaves any entry it does not recognise as SetSize left it.
 */
#include "platform/cef/common/process_message_variant.h"

#include <glib.h>

namespace {

// A GVariant string must be valid UTF-8; otherwise g_utf8_make_valid returns a new, repaired
// buffer, and the variant takes ownership of it.
GVariant* NewStringVariant(const std::string& text) {
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    return g_variant_new_string(text.c_str());
  }
  return g_variant_new_take_string(
      g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
}

// A floating reference, or null when too deep.
GVariant* EncodeList(const CefListValue& list, int depth) {
  // The argument list is depth 1 and its nested list depth 2, so a list 65 levels down returns
  // null, and every level above it returns null too.
  if (depth > kMaxListDepth) return nullptr;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i < list.GetSize(); ++i) {
    GVariant* item = nullptr;
    switch (list.GetType(i)) {
      case VTYPE_BOOL:
        item = g_variant_new_boolean(list.GetBool(i));
        break;
      case VTYPE_INT:
        item = g_variant_new_int32(list.GetInt(i));
        break;
      case VTYPE_DOUBLE:
        item = g_variant_new_double(list.GetDouble(i));
        break;
      case VTYPE_STRING:
        item = NewStringVariant(list.GetString(i));
        break;
      case VTYPE_LIST:
        item = EncodeList(*list.GetList(i), depth + 1);
        if (!item) {
          // Clearing frees the entries already added, since nothing will end the builder.
          g_variant_builder_clear(&builder);
          return nullptr;
        }
        break;
      default:
        // Null and every unhandled type become an empty maybe, which the decoder matches to no
        // type, so the entry arrives as null.
        item = g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
        break;
    }
    // Boxing each entry lets one array hold mixed types; the builder takes the floating item.
    g_variant_builder_add_value(&builder, g_variant_new_variant(item));
  }
  return g_variant_builder_end(&builder);
}

void DecodeList(GVariant* array, int depth, CefListValue* list) {
  const size_t count = g_variant_n_children(array);
  list->Clear();
  // Sizing first makes every index exist, so skipped entries keep their place as nulls.
  list->SetSize(count);
  for (size_t i = 0; i < count; ++i) {
    GVariant* boxed = g_variant_get_child_value(array, i);
    GVariant* item = g_variant_get_variant(boxed);
    const GVariantType* type = g_variant_get_type(item);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
      list->SetBool(i, g_variant_get_boolean(item));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) {
      list->SetInt(i, g_variant_get_int32(item));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) {
      list->SetDouble(i, g_variant_get_double(item));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
      gsize length = 0;
      const gchar* text = g_variant_get_string(item, &length);
      list->SetString(i, std::string(text, length));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE("av")) && depth < kMaxListDepth) {
      CefRefPtr<CefListValue> nested = CefListValue::Create();
      DecodeList(item, depth + 1, nested.get());
      list->SetList(i, nested);
    }
    // Both the child and the unboxed value are new references.
    g_variant_unref(item);
    g_variant_unref(boxed);
  }
}

}  // namespace

GVariant* ListValueToVariant(const CefListValue& list) {
  GVariant* variant = EncodeList(list, 1);
  // The caller gets a plain reference of its own to unref.
  return variant ? g_variant_ref_sink(variant) : nullptr;
}

CefRefPtr<CefListValue> ListValueFromVariant(GVariant* variant) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  ReadListValue(variant, *list);
  return list;
}

void ReadListValue(GVariant* variant, CefListValue& list) {
  list.Clear();
  // A null or wrongly typed variant leaves the list empty.
  if (variant && g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) DecodeList(variant, 1, &list);
}
