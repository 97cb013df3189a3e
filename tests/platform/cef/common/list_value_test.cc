/*
 * Tests the list value and process message types: growing and shrinking a list by index, what the
 * typed getters return for a slot of another type or past the end, and how nested lists behave. A
 * nested list is copied in by SetList, shared out by GetList, and duplicated to any depth by Copy.
 */
#include "platform/cef/common/cef_values.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/cef/common/cef_process_message.h"

namespace {

TEST(CefListValueTest, SettingPastTheEndGrowsWithNulls) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Setting index 2 on an empty list fills indices 0 and 1 with nulls, so the size becomes 3.
  // Index 3 is past the end, so it reads as invalid rather than null.
  list->SetInt(2, 7);
  ASSERT_EQ(3u, list->GetSize());
  EXPECT_EQ(VTYPE_NULL, list->GetType(0));
  EXPECT_EQ(VTYPE_NULL, list->GetType(1));
  EXPECT_EQ(VTYPE_INT, list->GetType(2));
  EXPECT_EQ(VTYPE_INVALID, list->GetType(3));
  // Shrinking to size 1 drops the int and the second null. After that, Remove(1) fails because
  // index 1 is past the end, and Remove(0) empties the list.
  list->SetSize(1);
  EXPECT_EQ(1u, list->GetSize());
  EXPECT_FALSE(list->Remove(1));
  EXPECT_TRUE(list->Remove(0));
  EXPECT_EQ(0u, list->GetSize());
}

TEST(CefListValueTest, GettersAnswerEmptyValuesForOtherTypes) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "text");
  list->SetInt(1, 5);
  list->SetDouble(2, 2.5);
  // A string slot read as an int, a bool or a list gives 0, false and a null list; the getters do
  // not convert.
  EXPECT_EQ(0, list->GetInt(0));
  EXPECT_FALSE(list->GetBool(0));
  EXPECT_EQ(nullptr, list->GetList(0).get());
  EXPECT_EQ("", list->GetString(1));
  // An integer reads as a double, a double never as an integer.
  EXPECT_EQ(5.0, list->GetDouble(1));
  EXPECT_EQ(0, list->GetInt(2));
  // Index 9 is past the end of this three-item list, so the string getter returns an empty string.
  EXPECT_EQ("", list->GetString(9));
}

TEST(CefListValueTest, NestedListsAreCopiedInAndSharedOut) {
  CefRefPtr<CefListValue> outer = CefListValue::Create();
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 1);
  outer->SetList(0, inner);
  inner->SetInt(0, 2);  // the caller's list is not the stored one
  EXPECT_EQ(1, outer->GetList(0)->GetInt(0));
  outer->GetList(0)->SetInt(0, 3);  // the stored one is changed in place
  EXPECT_EQ(3, outer->GetList(0)->GetInt(0));
}

TEST(CefListValueTest, AListSetIntoItselfHoldsASnapshot) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 1);
  // The list is stored into its own slot 1 as a copy taken while it held only the int. So the
  // stored list is a distinct object of size 1, and no cycle forms.
  list->SetList(1, list);
  ASSERT_EQ(2u, list->GetSize());
  CefRefPtr<CefListValue> inner = list->GetList(1);
  ASSERT_TRUE(inner);
  EXPECT_NE(list.get(), inner.get());
  EXPECT_EQ(1, inner->GetInt(0));
  EXPECT_EQ(1u, inner->GetSize());
}

TEST(CefListValueTest, CopyIsDeep) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetString(0, "a");
  list->SetList(0, inner);
  CefRefPtr<CefListValue> copy = list->Copy();
  // Changing the copy's nested list leaves the original's nested list unchanged, so Copy
  // duplicates the inner lists as well as the outer one.
  copy->GetList(0)->SetString(0, "b");
  EXPECT_EQ("a", list->GetList(0)->GetString(0));
}

TEST(CefProcessMessageTest, CopyKeepsNameAndDetachesArguments) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.x");
  message->GetArgumentList()->SetBool(0, true);
  // The copied message gets its own argument list, so clearing the flag on the copy leaves the
  // original's flag true.
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  copy->GetArgumentList()->SetBool(0, false);
  EXPECT_EQ("tb.action.x", copy->GetName());
  EXPECT_TRUE(message->GetArgumentList()->GetBool(0));
}

}  // namespace
