/*
 * Decides from WebKit hit-test bits whether a page keeps its context menu: ContextMenuTypeFlags
 * turns the bits into embedding-API type flags, and KeepsContextMenu judges those flags.
 */
#include "web/browser/context_menu_policy.h"

#include <webkit2/webkit2.h>

bool KeepsContextMenu(int type_flags) {
  // A selection or an editable field wins over every other bit, so a link inside an editable field
  // still keeps its menu.
  if (type_flags & (CM_TYPEFLAG_SELECTION | CM_TYPEFLAG_EDITABLE)) return true;
  if (type_flags & (CM_TYPEFLAG_FRAME | CM_TYPEFLAG_LINK | CM_TYPEFLAG_MEDIA)) return false;
  return type_flags != CM_TYPEFLAG_PAGE;
}

int ContextMenuTypeFlags(unsigned hit_test_context) {
  int flags = CM_TYPEFLAG_PAGE;
  if (hit_test_context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) flags |= CM_TYPEFLAG_LINK;
  if (hit_test_context &
      (WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE | WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA)) {
    flags |= CM_TYPEFLAG_MEDIA;
  }
  if (hit_test_context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) flags |= CM_TYPEFLAG_SELECTION;
  if (hit_test_context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) flags |= CM_TYPEFLAG_EDITABLE;
  return flags;
}
