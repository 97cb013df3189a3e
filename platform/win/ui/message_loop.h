// The program's message loop and the modal loops inside it.
//
// One outer loop runs for the life of the program. A modal window runs a
// loop of its own, nested inside whatever handling opened it, that ends when
// that window ends. Every loop keeps every window working: posted messages,
// timers and input flow in all of them. Ending one loop never ends another:
// a loop asked to end while a loop nested in it runs returns once the inner
// one has returned.
#pragma once

#include "platform/win/window_types.h"

namespace win {

// Runs the program's loop until QuitMessageLoop. A quit asked for before the
// loop runs makes it return at once; a call while it already runs returns at
// once. UI thread.
void RunMessageLoop();

// Ends the program's loop, and never a modal loop. Any thread: from another
// thread the request is carried to the UI thread.
void QuitMessageLoop();

// Whether RunMessageLoop has not yet returned (also once asked to quit,
// while a modal loop inside it still runs).
bool IsMessageLoopRunning();

// Runs a nested loop until the window ends; returns at once when the handle
// is not a window or the window is already ending. UI thread.
void RunModalLoop(HWND hwnd);

}  // namespace win
