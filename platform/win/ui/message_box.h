// A message box with an OK button, and a question with buttons of its own
// that is answered later.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/window_types.h"

namespace win {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;

// Shows `text` under the title `caption` and waits, in a nested loop that
// keeps every window working, until the user closes it. An owner is kept
// behind the box and takes no input meanwhile. Returns IDOK however the box
// was closed; 0, with nothing shown, for button sets other than MB_OK or
// without a display.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// A question in a native window that does not wait: the caller goes on, and
// the answer comes later from the loop. Its owner stays usable, so that a
// window whose own page no longer answers can still ask something.
class QuestionBox {
 public:
  // The index of the button chosen, or -1 when the box was closed without
  // one (its own close, Escape, the owner's end).
  using Answer = std::function<void(int button)>;

  QuestionBox();
  // Takes the box away without an answer.
  ~QuestionBox();
  QuestionBox(const QuestionBox&) = delete;
  QuestionBox& operator=(const QuestionBox&) = delete;

  // Shows `text` (with `detail` under it, when not empty) under the title
  // `caption`, with `buttons` from left to right; `default_button` takes
  // Enter. `answer` runs once, on the UI thread. A box already open is
  // brought to the front instead and keeps its own answer. False, showing
  // nothing, without a display or without buttons.
  bool Ask(HWND owner, const std::string& caption, const std::string& text,
           const std::string& detail, const std::vector<std::string>& buttons, int default_button,
           Answer answer);
  bool open() const;
  // The box's native window while it is open (a GtkWindow), for tests.
  void* native_window() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace win
