// The window-message form of the key events GDK delivers to a web window,
// so that the window can answer keys in the Windows terms its handlers
// speak. Only the offer is built here: the page gets its keys from WebKit,
// which reads GDK's events itself.
#pragma once

#include <set>
#include <string>

#include "platform/win/window_types.h"

// The Windows virtual-key code of a GDK keyval, or 0 for a keyval that has
// none here. The shifted symbols of a US layout's digit and punctuation keys
// give their key's code, as Windows names keys rather than characters.
win::WPARAM VirtualKeyOfKeyval(unsigned keyval);

// Whether Windows marks the key as extended: the right Control and Alt, the
// cursor and editing block beside the main keys, and the pad's Enter,
// Divide and Num Lock.
bool IsExtendedKeyval(unsigned keyval);

// The UTF-16 code units a press of `keyval` types with the GDK modifier
// state `gdk_state`, as Windows' character messages carry them one unit
// each: Control makes a letter its control code, Control with Alt types
// nothing, Delete types nothing. Empty when the press types nothing.
std::u16string TypedCharacters(unsigned keyval, unsigned gdk_state);

// One GDK key event, in plain values.
struct KeyStroke {
  bool press = true;
  unsigned keyval = 0;
  unsigned keycode = 0;  // the X server's key code
  unsigned state = 0;    // GdkModifierType bits from before the event
  bool repeat = false;   // a press of a key that is down already
};

// What the window is offered for one key event, in this order: the key
// message, then (for a press that types) one character message per unit.
struct KeyMessages {
  win::UINT key_message = 0;  // 0: nothing is offered for this key
  win::WPARAM virtual_key = 0;
  win::LPARAM lparam = 0;
  win::UINT char_message = 0;  // 0 when nothing is typed
  std::u16string characters;
};
KeyMessages KeyMessagesOf(const KeyStroke& stroke);

// The keys that are down, by key code: the X server reports a held key's
// repeats as further presses without releases between them.
class HeldKeys {
 public:
  // True when the key was down already: the press is a repeat.
  bool Press(unsigned keycode);
  void Release(unsigned keycode);
  // The window lost the focus: keys let go meanwhile come up elsewhere.
  void Clear() { down_.clear(); }

 private:
  std::set<unsigned> down_;
};
