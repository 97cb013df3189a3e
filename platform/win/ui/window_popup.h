// Windows that go as soon as the user turns to anything else, as a menu
// does. A window manager may never give such a window the focus, and
// without one nothing ever takes the focus away: losing the focus cannot be
// what closes it. While shown, the window holds the program's pointer and
// keyboard, as GTK's own menus do, and so sees the user turn away wherever
// the user does it.
#pragma once

#include "platform/win/window_types.h"

typedef union _GdkEvent GdkEvent;

namespace win {

// From its next showing on, the window holds the pointer and the keyboard
// while it is shown, and is posted WM_CLOSE on a button press outside it
// (in another window of the program or anywhere on the desktop), on
// Escape, when another program or window takes its hold away, and when its
// owner is hidden, minimised or moved. False when the handle is not a
// window.
bool CloseOnOutsideInput(HWND hwnd);

// The window layer's side (window_state.h).
namespace popup_internal {
// Whether the event is the popups' alone (kept from every window); closes
// the popups the event turns away from.
bool PopupsTakeEvent(const GdkEvent* event);
// The window was shown on the server (map-event): it takes the hold.
void OnPopupMapped(HWND hwnd);
// The window went from the screen: its hold goes, and so do the popups it
// owns.
void OnWindowUnmapped(HWND hwnd);
// The owner was minimised or moved: its popups close.
void CloseOwnedPopups(HWND owner);
}  // namespace popup_internal

}  // namespace win
