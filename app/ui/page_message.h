// Messages from native code to a window's page: built here, sent from the
// UI thread through the page's browser, and dropped without a word when the
// page has no browser (not yet made, or closed meanwhile).
#pragma once

#include <functional>
#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"

class CTamblinUIWindow;

// The message's argument at `index` when it is a string; "" when it is
// missing or of another type, as the page's own missing arguments read.
std::string PageArgumentString(const CefRefPtr<CefProcessMessage>& message, size_t index);

// Sends `message` to the page of `browser`. UI thread. False when there is
// no browser or the browser did not take it.
bool SendToPage(const CefRefPtr<CefBrowser>& browser, CefRefPtr<CefProcessMessage> message);

// The browser of the window's own page; null while it has none.
CefRefPtr<CefBrowser> PageBrowserOf(CTamblinUIWindow* window);

// A message with no arguments.
bool SendNoticeToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name);

// A sender of messages to the page of `browser` that any thread may call;
// each message is sent from the UI thread, and the browser's last reference
// is let go there too.
std::function<void(CefRefPtr<CefProcessMessage>)> PageSenderForAnyThread(
    CefRefPtr<CefBrowser> browser);

// Runs `work` on the file-user-blocking thread and sends the message it
// builds to the page of `browser` from the UI thread. Called on the UI
// thread. The browser is never touched off the UI thread: the worker only
// carries it back, and the last reference to it goes on the UI thread.
void AnswerPageFromWorker(CefRefPtr<CefBrowser> browser,
                          std::function<CefRefPtr<CefProcessMessage>()> work);
