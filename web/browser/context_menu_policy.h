// When a page gets a context menu: only over a selection or an editable
// field, where copy and paste are what the user wants; elsewhere the
// browser's own menu (reload, back, inspect) would only confuse.
#pragma once

// What a context menu is for, as the embedding API describes it.
enum cef_context_menu_type_flags_t {
  CM_TYPEFLAG_NONE = 0,
  CM_TYPEFLAG_PAGE = 1 << 0,
  CM_TYPEFLAG_FRAME = 1 << 1,
  CM_TYPEFLAG_LINK = 1 << 2,
  CM_TYPEFLAG_MEDIA = 1 << 3,
  CM_TYPEFLAG_SELECTION = 1 << 4,
  CM_TYPEFLAG_EDITABLE = 1 << 5,
};

// False when the menu is to be emptied: neither a selection nor an editable
// field, and the menu is for a frame, a link, media, or the bare page.
// Flags of 0 (nothing known about the target) keep it.
bool KeepsContextMenu(int type_flags);

// The type flags of a WebKit hit-test context (WebKitHitTestResultContext
// bits). Every WebKit context menu is over a document, so the page flag is
// always there; images count as media.
int ContextMenuTypeFlags(unsigned hit_test_context);
