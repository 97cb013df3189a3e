// The road of a page's alert(), confirm() or prompt() to the window it runs
// over: the client handler posts a dialog window to the asking window, and
// that window runs it modally over itself while handling the message.
//
// The message's wParam carries the dialog window (a CJSDialogWindow) with
// one reference, which the receiver takes over; lParam is unused. A message
// that never reaches its window drops that reference instead, so the dialog
// still answers its page (as cancelled).
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/browser/cef_jsdialog_handler.h"
#include "platform/win/window_types.h"

constexpr win::UINT kShowAlertDialogMessage = 2055;
constexpr win::UINT kShowConfirmDialogMessage = 2056;
constexpr win::UINT kShowPromptDialogMessage = 2057;

// Makes the dialog window of `type` and posts it (2055/2056/2057) to `owner`;
// the window runs it modally over itself. False (and the callback answered
// as cancelled) for another type or when `owner` is not a window. UI thread.
bool PostJSDialog(win::HWND owner, cef_jsdialog_type_t type, const std::u16string& message_text,
                  CefRefPtr<CefJSDialogCallback> callback);

// The receiving end, for the window that got one of the three messages: runs
// the dialog the message carries modally over `owner`, then drops the
// message's reference. A wParam of 0 does nothing.
void RunPostedJSDialog(win::WPARAM wparam, win::HWND owner);
