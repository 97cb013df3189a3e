// The loads the program itself asks of a view, told apart from the
// navigations its pages make: a page may be kept from going where only the
// program may send a view.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace cef_internal {

// Remembers `url` as the address the program is about to load in `view`,
// in place of any earlier one. UI thread.
void NoteClientLoad(WebKitWebView* view, const std::string& url);

// True when `url` is the address last noted for `view` and not yet taken;
// it is taken then. UI thread.
bool TakeClientLoad(WebKitWebView* view, const std::string& url);

}  // namespace cef_internal
