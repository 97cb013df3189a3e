/*
 * Checks the conversion of CefListValue message arguments to a GLib GVariant and back. Each test
 * builds a list or a raw variant, then passes it through ListValueToVariant, ListValueFromVariant
 * or both, and compares the entries that come back. The printed wire form is an array of boxed
 * variants: null is an empty maybe and a nested list is a nested array. Strings are forced to
 * valid UTF-8, unknown entry types decode as null, and a missing or non-list variant decodes as an
 * empty list. Nesting past kMaxListDepth makes encoding fail, and when decoding, the levels past
 * it become null.
 */
#include "platform/cef/process_message_variant.h"

#include <glib.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Prints with type annotations, so the expected text shows the @mv and @av markers for the null
// entry and the empty list.
std::string Print(GVariant* variant) {
  gchar* text = g_variant_print(variant, TRUE);
  std::string printed = text;
  g_free(text);
  return printed;
}

// A list nested `depth` levels deep, counting the outer one.
CefRefPtr<CefListValue> Nested(int depth) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, depth);
  // Builds from the inside out. The innermost list holds depth at index 0, and each wrapper holds
  // its level at 0 and the previous list at 1, so Nested(3) is [1, [2, [3]]].
  for (int level = depth - 1; level >= 1; --level) {
    CefRefPtr<CefListValue> outer = CefListValue::Create();
    outer->SetInt(0, level);
    outer->SetList(1, list);
    list = outer;
  }
  return list;
}

// Follows index 1 until GetList gives a null ref, as it does for the innermost list, which has
// nothing at index 1. Depth(Nested(n)) is n.
int Depth(CefRefPtr<CefListValue> list) {
  int depth = 0;
  while (list) {
    ++depth;
    list = list->GetList(1);
  }
  return depth;
}

TEST(ProcessMessageVariantTest, EveryEntryTypeRoundTrips) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetBool(0, true);
  // Written as -2147483647 - 1 to get the smallest int32 without an out-of-range literal. It must
  // come back unchanged and print as <-2147483648>.
  list->SetInt(1, -2147483647 - 1);
  list->SetDouble(2, 1.5);
  list->SetString(3, "回放 \"x\"");
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 2);
  CefRefPtr<CefListValue> innermost = CefListValue::Create();
  innermost->SetInt(0, 3);
  inner->SetList(1, innermost);
  list->SetList(4, inner);
  list->SetNull(5);
  list->SetList(6, CefListValue::Create());

  GVariant* wire = ListValueToVariant(*list);
  ASSERT_NE(nullptr, wire);
  // Null travels as an empty maybe and the empty list keeps its av type, so both keep a type even
  // with no value inside.
  EXPECT_EQ(
      "[<true>, <-2147483648>, <1.5>, <'回放 \"x\"'>, <[<2>, <[<3>]>]>, "
      "<@mv nothing>, <@av []>]",
      Print(wire));

  CefRefPtr<CefListValue> back = ListValueFromVariant(wire);
  g_variant_unref(wire);
  ASSERT_EQ(7u, back->GetSize());
  EXPECT_EQ(VTYPE_BOOL, back->GetType(0));
  EXPECT_TRUE(back->GetBool(0));
  EXPECT_EQ(-2147483647 - 1, back->GetInt(1));
  EXPECT_EQ(VTYPE_DOUBLE, back->GetType(2));
  EXPECT_EQ(1.5, back->GetDouble(2));
  EXPECT_EQ("回放 \"x\"", back->GetString(3));
  ASSERT_EQ(VTYPE_LIST, back->GetType(4));
  EXPECT_EQ(2, back->GetList(4)->GetInt(0));
  EXPECT_EQ(3, back->GetList(4)->GetList(1)->GetInt(0));
  EXPECT_EQ(VTYPE_NULL, back->GetType(5));
  ASSERT_EQ(VTYPE_LIST, back->GetType(6));
  EXPECT_EQ(0u, back->GetList(6)->GetSize());
}

TEST(ProcessMessageVariantTest, InvalidUtf8IsReplacedNotLost) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Split into two literals so the \xff escape ends before 'b'. The explicit length 3 keeps every
  // byte.
  list->SetString(0, std::string("a\xff"
                                 "b",
                                 3));                      // a stray byte (as from GBK)
  // The explicit length keeps the NUL inside the string instead of ending it there.
  list->SetString(1, std::string("x\0y", 3));              // an embedded NUL
  list->SetString(2, std::string("\xc4\xe3\xba\xc3", 4));  // GBK text
  GVariant* wire = ListValueToVariant(*list);
  ASSERT_NE(nullptr, wire);
  CefRefPtr<CefListValue> back = ListValueFromVariant(wire);
  g_variant_unref(wire);
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b",
      back->GetString(0));
  EXPECT_EQ("x\xEF\xBF\xBDy", back->GetString(1));
  // Each of the four bytes is replaced on its own: 4 bytes times the 3-byte U+FFFD gives 12.
  EXPECT_EQ(4u * 3u, back->GetString(2).size());
  EXPECT_TRUE(g_utf8_validate(back->GetString(2).c_str(), -1, nullptr));
}

TEST(ProcessMessageVariantTest, UnknownEntryTypesArriveAsNull) {
  // What another sender might put in: a dictionary, bytes, other numbers.
  GVariantBuilder dictionary;
  g_variant_builder_init(&dictionary, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&dictionary, "{sv}", "k", g_variant_new_int32(1));
  GVariantBuilder entries;
  g_variant_builder_init(&entries, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&entries, "v", g_variant_builder_end(&dictionary));
  g_variant_builder_add(&entries, "v", g_variant_new_bytestring("bytes"));
  g_variant_builder_add(&entries, "v", g_variant_new_int64(5));
  g_variant_builder_add(&entries, "v", g_variant_new_string("kept"));
  GVariant* wire = g_variant_ref_sink(g_variant_builder_end(&entries));

  CefRefPtr<CefListValue> list = ListValueFromVariant(wire);
  g_variant_unref(wire);
  // One slot per wire entry. The dictionary, the bytestring and the int64 all become null in
  // place, so "kept" stays at index 3.
  ASSERT_EQ(4u, list->GetSize());
  EXPECT_EQ(VTYPE_NULL, list->GetType(0));
  EXPECT_EQ(VTYPE_NULL, list->GetType(1));
  EXPECT_EQ(VTYPE_NULL, list->GetType(2));
  EXPECT_EQ("kept", list->GetString(3));
}

TEST(ProcessMessageVariantTest, MissingOrForeignVariantGivesEmptyList) {
  // A null pointer and a plain string both give an empty list, never a null one, so GetSize can be
  // called directly.
  EXPECT_EQ(0u, ListValueFromVariant(nullptr)->GetSize());
  GVariant* foreign = g_variant_ref_sink(g_variant_new_string("not a list"));
  EXPECT_EQ(0u, ListValueFromVariant(foreign)->GetSize());
  g_variant_unref(foreign);
}

TEST(ProcessMessageVariantTest, DepthIsLimitedBothWays) {
  GVariant* deepest = ListValueToVariant(*Nested(kMaxListDepth));
  ASSERT_NE(nullptr, deepest);
  EXPECT_EQ(kMaxListDepth, Depth(ListValueFromVariant(deepest)));
  g_variant_unref(deepest);

  EXPECT_EQ(nullptr, ListValueToVariant(*Nested(kMaxListDepth + 1)));

  // A foreign sender nesting deeper: the excess arrives as null.
  GVariant* wire = g_variant_new("av", nullptr);
  for (int level = 0; level < kMaxListDepth + 5; ++level) {
    GVariant* boxed = g_variant_new_variant(wire);
    wire = g_variant_new_array(G_VARIANT_TYPE_VARIANT, &boxed, 1);
  }
  // Each wrapper took its inner floating ref. Only the outermost is still floating, so it is sunk
  // here and freed by the unref below.
  g_variant_ref_sink(wire);
  CefRefPtr<CefListValue> list = ListValueFromVariant(wire);
  g_variant_unref(wire);
  // Counts lists down index 0 and stops at the first list whose only entry is null, counting that
  // one. A decoder that cuts after kMaxListDepth lists yields kMaxListDepth.
  int depth = 0;
  while (list && list->GetSize() == 1) {
    ++depth;
    if (list->GetType(0) == VTYPE_NULL) break;
    list = list->GetList(0);
  }
  EXPECT_EQ(kMaxListDepth, depth);
}

}  // namespace
