// Windows of the program: undecorated GTK toplevels behind integer-like
// handles, each with a message procedure that keeps the Windows message
// numbers (window_messages.h).
//
// Everything here belongs on the UI thread (the thread that set the window
// layer up, windowing.h), except IsWindow, which answers on any thread.
#pragma once

#include <functional>

#include "platform/win/window_messages.h"
#include "platform/win/window_styles.h"
#include "platform/win/window_types.h"

typedef struct _GtkWindow GtkWindow;

namespace win {

// A window's message procedure. It answers what it handles and passes the
// rest to DefWindowProc, as a Windows window procedure does.
using WindowProc = std::function<LRESULT(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)>;

// Creates a hidden toplevel at (x, y) of width x height screen pixels with
// the toplevel settings the styles stand for (window_styles.h); an owner
// keeps it above the owner. The procedure gets the window's messages from
// here on. Null when the window layer is not set up, when called off the UI
// thread, or when the owner is given but is not a window.
HWND CreateWindowEx(DWORD ex_style, DWORD style, int x, int y, int width, int height, HWND owner,
                    WindowProc proc);

// Ends the window. Its owned windows end first; then it is hidden and its
// procedure gets WM_DESTROY (the handle is still a window while it runs);
// then its timers, properties and waiting posted messages go (the payloads
// released), its modal loops end and the handle dies. True when the handle
// was a window; a window already ending answers true and ends once.
bool DestroyWindow(HWND hwnd);

// Whether the handle names a window that has not ended. Any thread.
bool IsWindow(HWND hwnd);

// The default answer to a message: WM_CLOSE ends the window (so closing is
// refused by answering WM_CLOSE without passing it on), WM_NCHITTEST answers
// HTCLIENT, everything else 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The owner the window was created with, or null.
HWND GetParent(HWND hwnd);

// The GTK toplevel behind a window (null when the handle is not a window),
// for the one who puts content into it; and back.
GtkWindow* GetGtkWindow(HWND hwnd);
HWND WindowFromGtkWindow(GtkWindow* window);

}  // namespace win
