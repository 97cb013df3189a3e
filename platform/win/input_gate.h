// Which input events reach a window that may be disabled.
//
// A disabled window (the owner of a modal window) takes no pointer or
// keyboard input, as on Windows, but without a GTK grab: every other window
// of the program goes on working. A button or key that went down while the
// window was enabled still comes up in it, so that the page never keeps a
// button or key held that the user has let go of.
#pragma once

#include <set>

namespace win {

enum class InputKind {
  kButtonPress,
  kButtonRelease,
  kMotion,
  kScroll,
  kKeyPress,
  kKeyRelease,
  kTouch,
  kOther,  // crossing, focus, configure, drag and drop ...: never held back
};

class InputGate {
 public:
  // Whether an event of `kind` reaches a window that is enabled or not.
  // `code` is the button number or the hardware key code.
  bool Admit(bool enabled, InputKind kind, unsigned code);

 private:
  std::set<unsigned> held_buttons_;
  std::set<unsigned> held_keys_;
};

}  // namespace win
