// What a page may and may not do with the view that shows it: the rules
// every window of the program applies to its page, from WebKit's own
// signals.
//
// - Windows the page asks for never open; http, https and mailto addresses
//   go to the user's browser or mail program instead.
// - Downloads never proceed.
// - A context menu only over a selection or an editable field.
// - alert, confirm and prompt go to the program's own dialogs.
// - A main-frame load that fails shows a short error page.
// - When the page's process ends, the window is told (to load it again).
// - Files and links dropped on the view never navigate it.
// - Only the program, or a page of the bundle, opens a page of the bundle:
//   a remote page can neither navigate to one nor frame one.
// - Requests for permissions (location and the like) are denied.
// - The page's title is its window's title.
#pragma once

#include <functional>
#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/browser/cef_jsdialog_handler.h"

typedef struct _WebKitWebView WebKitWebView;

struct ViewPolicyHooks {
  // A page's alert/confirm/prompt; true when taken (the callback answers the
  // page later). Not taken, the page gets the answer of a cancelled dialog.
  std::function<bool(cef_jsdialog_type_t type, const std::string& message_text,
                     CefRefPtr<CefJSDialogCallback> callback)>
      js_dialog;
  // The view's web process ended (crash, kill, memory): the page is to be
  // loaded again.
  std::function<void()> web_process_terminated;
};

// Applies the page policies to `view` for as long as it lives; the hooks are
// kept with the view and dropped with it. Attaching again replaces the
// hooks. UI thread.
void AttachViewPolicies(WebKitWebView* view, ViewPolicyHooks hooks);
