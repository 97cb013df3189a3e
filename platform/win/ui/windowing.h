// Setting the window layer up.
#pragma once

namespace win {

// Makes GDK use its X11 backend: window positions, keep-above and pointer
// queries need it (under a Wayland session the program runs through
// XWayland). Effective only before GTK opens its display.
void ForceX11Backend();

// Forces the X11 backend, initialises GTK unless the program already has,
// and sets the window layer up on the calling thread, which becomes the UI
// thread: posted messages start flowing on GLib's default main context and
// disabled windows stop taking input. False when no display can be opened.
// Later calls on the UI thread answer true at once.
bool InitializeWindowing(int* argc, char*** argv);

// Whether the calling thread is the one that set the window layer up.
bool IsUiThread();

}  // namespace win
