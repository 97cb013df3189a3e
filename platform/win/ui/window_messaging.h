// Posting and sending window messages.
#pragma once

#include "platform/win/posted_message_queue.h"
#include "platform/win/window_types.h"

namespace win {

// Queues the message for the window's procedure and returns at once; any
// thread. Messages reach their windows on the UI thread in the order they
// were posted, also while a modal loop or a message box runs inside the
// handling of an earlier one.
//
// Whatever the message carries passes with it: the window's procedure takes
// it over on delivery. When the message cannot be delivered, because the
// handle is not a window now or the window ends before the message comes
// up, `release` runs instead (on the posting thread in the first case, on
// the UI thread in the second), and the message is lost. False when the
// handle is not a window.
bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                 PostedMessage::Release release = nullptr);

// Calls the window's procedure now and returns its answer; 0 when the
// handle is not a window. UI thread only: anywhere else nothing is called
// and the answer is 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace win
