#include "web/osr_key_messages.h"

#include <gdk/gdk.h>

#include "platform/win/keyboard_messages.h"
#include "platform/win/virtual_keys.h"
#include "platform/win/window_messages.h"

namespace {

// X key codes start at 8 where PC scan codes start at 0.
constexpr unsigned kFirstKeycode = 8;

// A US layout's digit keys, by the symbol Shift gives them.
win::WPARAM DigitKeyOfShiftedSymbol(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_parenright:
      return '0';
    case GDK_KEY_exclam:
      return '1';
    case GDK_KEY_at:
      return '2';
    case GDK_KEY_numbersign:
      return '3';
    case GDK_KEY_dollar:
      return '4';
    case GDK_KEY_percent:
      return '5';
    case GDK_KEY_asciicircum:
      return '6';
    case GDK_KEY_ampersand:
      return '7';
    case GDK_KEY_asterisk:
      return '8';
    case GDK_KEY_parenleft:
      return '9';
    default:
      return 0;
  }
}

win::WPARAM PunctuationKey(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_semicolon:
    case GDK_KEY_colon:
      return win::VK_OEM_1;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return win::VK_OEM_PLUS;
    case GDK_KEY_comma:
    case GDK_KEY_less:
      return win::VK_OEM_COMMA;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
      return win::VK_OEM_MINUS;
    case GDK_KEY_period:
    case GDK_KEY_greater:
      return win::VK_OEM_PERIOD;
    case GDK_KEY_slash:
    case GDK_KEY_question:
      return win::VK_OEM_2;
    case GDK_KEY_grave:
    case GDK_KEY_asciitilde:
      return win::VK_OEM_3;
    case GDK_KEY_bracketleft:
    case GDK_KEY_braceleft:
      return win::VK_OEM_4;
    case GDK_KEY_backslash:
    case GDK_KEY_bar:
      return win::VK_OEM_5;
    case GDK_KEY_bracketright:
    case GDK_KEY_braceright:
      return win::VK_OEM_6;
    case GDK_KEY_apostrophe:
    case GDK_KEY_quotedbl:
      return win::VK_OEM_7;
    default:
      return 0;
  }
}

win::WPARAM FunctionAndEditingKey(unsigned keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return win::VK_F1 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
    return win::VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
  }
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return win::VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Tab with Shift
    case GDK_KEY_KP_Tab:
      return win::VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return win::VK_RETURN;
    case GDK_KEY_Escape:
      return win::VK_ESCAPE;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return win::VK_SPACE;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return win::VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return win::VK_CONTROL;
    // Alt pressed with Shift held reads as Meta on a US layout.
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      return win::VK_MENU;
    // The pad's keys with Num Lock off name the keys of the cursor block,
    // as Windows does (without the extended flag).
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return win::VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return win::VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return win::VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return win::VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return win::VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return win::VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return win::VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return win::VK_DOWN;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return win::VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return win::VK_DELETE;
    case GDK_KEY_KP_Begin:
      return win::VK_CLEAR;
    case GDK_KEY_KP_Multiply:
      return win::VK_MULTIPLY;
    case GDK_KEY_KP_Add:
      return win::VK_ADD;
    case GDK_KEY_KP_Subtract:
      return win::VK_SUBTRACT;
    // Layouts with a decimal comma put the separator on the pad's decimal
    // key; Windows names that key VK_DECIMAL whatever it types.
    case GDK_KEY_KP_Decimal:
    case GDK_KEY_KP_Separator:
      return win::VK_DECIMAL;
    case GDK_KEY_KP_Divide:
      return win::VK_DIVIDE;
    case GDK_KEY_Num_Lock:
      return win::VK_NUMLOCK;
    default:
      return 0;
  }
}

bool IsAltKeyval(unsigned keyval) {
  return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R || keyval == GDK_KEY_Meta_L ||
         keyval == GDK_KEY_Meta_R;
}

bool IsControlKeyval(unsigned keyval) {
  return keyval == GDK_KEY_Control_L || keyval == GDK_KEY_Control_R;
}

// The character a key types before Control has its say; 0 for none.
char32_t PlainCharacter(unsigned keyval) {
  switch (keyval) {
    // Windows types these where GDK knows no character for them.
    case GDK_KEY_KP_Enter:
      return U'\r';
    case GDK_KEY_ISO_Left_Tab:
      return U'\t';
    // Delete types nothing on Windows, where GDK would give DEL.
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return 0;
    default:
      return gdk_keyval_to_unicode(keyval);
  }
}

// What Control turns a character into, as Windows' translation does: the
// letters and [ \ ] their control codes, Enter a line feed, Backspace DEL;
// the other control characters and Space stay; anything else types nothing.
char32_t WithControl(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return c & 0x1F;
  if (c == U'[' || c == U'\\' || c == U']') return c & 0x1F;
  if (c == U'\r') return U'\n';
  if (c == U'\b') return 0x7F;
  if (c < 0x20 || c == U' ') return c;
  return 0;
}

void AppendUtf16(char32_t c, std::u16string* units) {
  // A keyval may name any 24-bit value; only a scalar value is a character.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  if (c < 0x10000) {
    units->push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  units->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  units->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

}  // namespace

win::WPARAM VirtualKeyOfKeyval(unsigned keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (win::WPARAM key = DigitKeyOfShiftedSymbol(keyval)) return key;
  if (win::WPARAM key = PunctuationKey(keyval)) return key;
  return FunctionAndEditingKey(keyval);
}

bool IsExtendedKeyval(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Left:
    case GDK_KEY_Up:
    case GDK_KEY_Right:
    case GDK_KEY_Down:
    case GDK_KEY_Insert:
    case GDK_KEY_Delete:
    case GDK_KEY_Home:
    case GDK_KEY_End:
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_KP_Divide:
    case GDK_KEY_Num_Lock:
      return true;
    default:
      return false;
  }
}

std::u16string TypedCharacters(unsigned keyval, unsigned gdk_state) {
  const bool control = (gdk_state & GDK_CONTROL_MASK) != 0;
  const bool alt = (gdk_state & GDK_MOD1_MASK) != 0;
  std::u16string units;
  if (control && alt) return units;
  char32_t c = PlainCharacter(keyval);
  if (c != 0 && control) c = WithControl(c);
  if (c != 0) AppendUtf16(c, &units);
  return units;
}

KeyMessages KeyMessagesOf(const KeyStroke& stroke) {
  KeyMessages messages;
  const win::WPARAM virtual_key = VirtualKeyOfKeyval(stroke.keyval);
  if (virtual_key == 0) return messages;

  // A modifier key's own press already counts as held; its release still
  // does, as the state is the one from before the event.
  const bool alt_held =
      (stroke.state & GDK_MOD1_MASK) != 0 || (stroke.press && IsAltKeyval(stroke.keyval));
  const bool control_held =
      (stroke.state & GDK_CONTROL_MASK) != 0 || (stroke.press && IsControlKeyval(stroke.keyval));
  // Alt makes a key the system's, unless Control is held with it.
  const bool system = alt_held && !control_held;

  const unsigned scan_code =
      stroke.keycode >= kFirstKeycode ? (stroke.keycode - kFirstKeycode) & 0xFF : 0;
  unsigned flags = scan_code;
  if (IsExtendedKeyval(stroke.keyval)) flags |= win::KF_EXTENDED;
  if (alt_held) flags |= win::KF_ALTDOWN;
  if (!stroke.press || stroke.repeat) flags |= win::KF_REPEAT;
  if (!stroke.press) flags |= win::KF_UP;

  messages.virtual_key = virtual_key;
  messages.lparam = win::MAKELPARAM(1, flags);
  if (stroke.press) {
    messages.key_message = system ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN;
    messages.characters = TypedCharacters(stroke.keyval, stroke.state);
    if (!messages.characters.empty()) {
      messages.char_message = system ? win::WM_SYSCHAR : win::WM_CHAR;
    }
  } else {
    messages.key_message = system ? win::WM_SYSKEYUP : win::WM_KEYUP;
  }
  return messages;
}

bool HeldKeys::Press(unsigned keycode) { return !down_.insert(keycode).second; }

void HeldKeys::Release(unsigned keycode) { down_.erase(keycode); }
