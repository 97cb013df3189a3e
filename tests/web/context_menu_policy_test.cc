/*
 * Tests KeepsContextMenu, which decides from CM_TYPEFLAG bits whether a context menu is shown, and
 * ContextMenuTypeFlags, which turns WebKitGTK hit-test context bits into those flags. Every row in
 * the first table fits one rule: the menu is dropped when at least one bit is set and every set
 * bit is page, frame, link or media. The second table runs the mapped flags through the same rule.
 */
#include "web/context_menu_policy.h"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

namespace {

TEST(ContextMenuPolicyTest, KeptOnlyForSelectionOrEditableOrUnknownTarget) {
  struct Case {
    int flags;
    bool kept;
  };
  const Case cases[] = {
      {CM_TYPEFLAG_NONE, true},
      {CM_TYPEFLAG_PAGE, false},
      {CM_TYPEFLAG_FRAME, false},
      {CM_TYPEFLAG_LINK, false},
      {CM_TYPEFLAG_MEDIA, false},
      {CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME, false},
      {CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK | CM_TYPEFLAG_MEDIA, false},
      {CM_TYPEFLAG_SELECTION, true},
      {CM_TYPEFLAG_EDITABLE, true},
      {CM_TYPEFLAG_PAGE | CM_TYPEFLAG_SELECTION, true},
      {CM_TYPEFLAG_PAGE | CM_TYPEFLAG_EDITABLE, true},
      {CM_TYPEFLAG_LINK | CM_TYPEFLAG_SELECTION, true},
      {CM_TYPEFLAG_FRAME | CM_TYPEFLAG_MEDIA | CM_TYPEFLAG_EDITABLE, true},
      // Bits the rule does not name, alone or with the page, keep the menu.
      {1 << 6, true},
      {CM_TYPEFLAG_PAGE | (1 << 6), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(KeepsContextMenu(c.flags), c.kept);
  }
}

TEST(ContextMenuPolicyTest, WebKitHitTestContexts) {
  constexpr unsigned kDocument = WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT;
  struct Case {
    unsigned context;
    int flags;
    bool kept;
  };
  const Case cases[] = {
      {kDocument, CM_TYPEFLAG_PAGE, false},
      {0, CM_TYPEFLAG_PAGE, false},
      {kDocument | WEBKIT_HIT_TEST_RESULT_CONTEXT_SCROLLBAR, CM_TYPEFLAG_PAGE, false},
      {kDocument | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK, CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK, false},
      {kDocument | WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE, CM_TYPEFLAG_PAGE | CM_TYPEFLAG_MEDIA,
       false},
      {kDocument | WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA, CM_TYPEFLAG_PAGE | CM_TYPEFLAG_MEDIA,
       false},
      {kDocument | WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION,
       CM_TYPEFLAG_PAGE | CM_TYPEFLAG_SELECTION, true},
      {kDocument | WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE, CM_TYPEFLAG_PAGE | CM_TYPEFLAG_EDITABLE,
       true},
      {kDocument | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK | WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION,
       CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK | CM_TYPEFLAG_SELECTION, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    EXPECT_EQ(ContextMenuTypeFlags(c.context), c.flags);
    // The second check feeds the mapped flags through the rule, so a selection over a link keeps
    // the menu because of the selection bit.
    EXPECT_EQ(KeepsContextMenu(ContextMenuTypeFlags(c.context)), c.kept);
  }
}

}  // namespace
