// The window-message form of GDK's key events: which virtual key a keyval
// names, what a press types, and the lParam bits Windows would give.
#include "web/osr_key_messages.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/win/keyboard_messages.h"
#include "platform/win/virtual_keys.h"

namespace {

using namespace win;

struct KeyCase {
  unsigned keyval;
  WPARAM virtual_key;
};

TEST(VirtualKeyOfKeyval, NamesTheKeyOfEachKeyval) {
  const KeyCase cases[] = {
      {GDK_KEY_a, 'A'},
      {GDK_KEY_z, 'Z'},
      {GDK_KEY_Q, 'Q'},  // Shift or Caps Lock: still the Q key
      {GDK_KEY_0, '0'},
      {GDK_KEY_9, '9'},
      // A US layout's shifted digits name their digit key.
      {GDK_KEY_exclam, '1'},
      {GDK_KEY_at, '2'},
      {GDK_KEY_asciicircum, '6'},
      {GDK_KEY_parenleft, '9'},
      {GDK_KEY_parenright, '0'},
      {GDK_KEY_F1, VK_F1},
      {GDK_KEY_F12, 0x7B},
      {GDK_KEY_F24, VK_F24},
      {GDK_KEY_Left, VK_LEFT},
      {GDK_KEY_Up, VK_UP},
      {GDK_KEY_Right, VK_RIGHT},
      {GDK_KEY_Down, VK_DOWN},
      {GDK_KEY_Home, VK_HOME},
      {GDK_KEY_End, VK_END},
      {GDK_KEY_Page_Up, VK_PRIOR},
      {GDK_KEY_Page_Down, VK_NEXT},
      {GDK_KEY_Insert, VK_INSERT},
      {GDK_KEY_Delete, VK_DELETE},
      {GDK_KEY_Return, VK_RETURN},
      {GDK_KEY_Escape, VK_ESCAPE},
      {GDK_KEY_Tab, VK_TAB},
      {GDK_KEY_ISO_Left_Tab, VK_TAB},  // Shift+Tab
      {GDK_KEY_BackSpace, VK_BACK},
      {GDK_KEY_space, VK_SPACE},
      {GDK_KEY_Shift_L, VK_SHIFT},
      {GDK_KEY_Shift_R, VK_SHIFT},
      {GDK_KEY_Control_L, VK_CONTROL},
      {GDK_KEY_Control_R, VK_CONTROL},
      {GDK_KEY_Alt_L, VK_MENU},
      {GDK_KEY_Alt_R, VK_MENU},
      {GDK_KEY_Meta_L, VK_MENU},  // Alt pressed while Shift is held
      // The number pad, with Num Lock on and off.
      {GDK_KEY_KP_0, VK_NUMPAD0},
      {GDK_KEY_KP_7, 0x67},
      {GDK_KEY_KP_9, VK_NUMPAD9},
      {GDK_KEY_KP_Multiply, VK_MULTIPLY},
      {GDK_KEY_KP_Add, VK_ADD},
      {GDK_KEY_KP_Subtract, VK_SUBTRACT},
      {GDK_KEY_KP_Decimal, VK_DECIMAL},
      {GDK_KEY_KP_Separator, VK_DECIMAL},
      {GDK_KEY_KP_Divide, VK_DIVIDE},
      {GDK_KEY_KP_Enter, VK_RETURN},
      {GDK_KEY_Num_Lock, VK_NUMLOCK},
      {GDK_KEY_KP_Left, VK_LEFT},
      {GDK_KEY_KP_Home, VK_HOME},
      {GDK_KEY_KP_Page_Down, VK_NEXT},
      {GDK_KEY_KP_Insert, VK_INSERT},
      {GDK_KEY_KP_Delete, VK_DELETE},
      {GDK_KEY_KP_Begin, VK_CLEAR},
      // Punctuation, both levels of each key.
      {GDK_KEY_semicolon, VK_OEM_1},
      {GDK_KEY_colon, VK_OEM_1},
      {GDK_KEY_equal, VK_OEM_PLUS},
      {GDK_KEY_plus, VK_OEM_PLUS},
      {GDK_KEY_comma, VK_OEM_COMMA},
      {GDK_KEY_less, VK_OEM_COMMA},
      {GDK_KEY_minus, VK_OEM_MINUS},
      {GDK_KEY_underscore, VK_OEM_MINUS},
      {GDK_KEY_period, VK_OEM_PERIOD},
      {GDK_KEY_greater, VK_OEM_PERIOD},
      {GDK_KEY_slash, VK_OEM_2},
      {GDK_KEY_question, VK_OEM_2},
      {GDK_KEY_grave, VK_OEM_3},
      {GDK_KEY_asciitilde, VK_OEM_3},
      {GDK_KEY_bracketleft, VK_OEM_4},
      {GDK_KEY_braceleft, VK_OEM_4},
      {GDK_KEY_backslash, VK_OEM_5},
      {GDK_KEY_bar, VK_OEM_5},
      {GDK_KEY_bracketright, VK_OEM_6},
      {GDK_KEY_braceright, VK_OEM_6},
      {GDK_KEY_apostrophe, VK_OEM_7},
      {GDK_KEY_quotedbl, VK_OEM_7},
      // Keys and characters that have no code here.
      {GDK_KEY_eacute, 0},
      {GDK_KEY_Cyrillic_a, 0},
      {0x1000000 + 0x1F600, 0},
      {GDK_KEY_F25, 0},
      {GDK_KEY_Caps_Lock, 0},
      {GDK_KEY_Super_L, 0},
      {GDK_KEY_dead_acute, 0},
      {GDK_KEY_VoidSymbol, 0},
      {0, 0},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(VirtualKeyOfKeyval(c.keyval), c.virtual_key)
        << gdk_keyval_name(c.keyval) << " (0x" << std::hex << c.keyval << ")";
  }
}

TEST(IsExtendedKeyval, MarksTheRightModifiersTheCursorBlockAndThreePadKeys) {
  for (unsigned keyval :
       {GDK_KEY_Control_R, GDK_KEY_Alt_R, GDK_KEY_Left, GDK_KEY_Up, GDK_KEY_Right, GDK_KEY_Down,
        GDK_KEY_Insert, GDK_KEY_Delete, GDK_KEY_Home, GDK_KEY_End, GDK_KEY_Page_Up,
        GDK_KEY_Page_Down, GDK_KEY_KP_Enter, GDK_KEY_KP_Divide, GDK_KEY_Num_Lock}) {
    EXPECT_TRUE(IsExtendedKeyval(keyval)) << gdk_keyval_name(keyval);
  }
  // The pad's own cursor keys and the left modifiers are not.
  for (unsigned keyval :
       {GDK_KEY_Control_L, GDK_KEY_Alt_L, GDK_KEY_Shift_R, GDK_KEY_KP_Left, GDK_KEY_KP_Home,
        GDK_KEY_KP_Insert, GDK_KEY_KP_Delete, GDK_KEY_KP_Multiply, GDK_KEY_KP_0, GDK_KEY_Return,
        GDK_KEY_a, GDK_KEY_F1}) {
    EXPECT_FALSE(IsExtendedKeyval(keyval)) << gdk_keyval_name(keyval);
  }
}

struct TypedCase {
  unsigned keyval;
  unsigned state;
  std::u16string typed;
};

TEST(TypedCharacters, GivesWhatAPressTypesInUtf16Units) {
  const unsigned kControl = GDK_CONTROL_MASK;
  const unsigned kAlt = GDK_MOD1_MASK;
  const TypedCase cases[] = {
      {GDK_KEY_a, 0, u"a"},
      {GDK_KEY_A, GDK_SHIFT_MASK, u"A"},
      {GDK_KEY_exclam, GDK_SHIFT_MASK, u"!"},
      {GDK_KEY_space, 0, u" "},
      {GDK_KEY_Return, 0, u"\r"},
      {GDK_KEY_KP_Enter, 0, u"\r"},
      {GDK_KEY_BackSpace, 0, u"\b"},
      {GDK_KEY_Tab, 0, u"\t"},
      {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, u"\t"},
      {GDK_KEY_Escape, 0, u"\x1b"},
      {GDK_KEY_KP_5, 0, u"5"},
      {GDK_KEY_KP_Multiply, 0, u"*"},
      {GDK_KEY_eacute, 0, u"\u00e9"},
      // Keys that type nothing.
      {GDK_KEY_Delete, 0, u""},
      {GDK_KEY_KP_Delete, 0, u""},
      {GDK_KEY_Left, 0, u""},
      {GDK_KEY_F1, 0, u""},
      {GDK_KEY_Shift_L, 0, u""},
      {GDK_KEY_Num_Lock, 0, u""},
      // Control types control codes, or nothing.
      {GDK_KEY_a, kControl, u"\x01"},
      {GDK_KEY_Z, kControl | GDK_SHIFT_MASK, u"\x1a"},
      {GDK_KEY_bracketleft, kControl, u"\x1b"},
      {GDK_KEY_backslash, kControl, u"\x1c"},
      {GDK_KEY_Return, kControl, u"\n"},
      {GDK_KEY_BackSpace, kControl, u"\x7f"},
      {GDK_KEY_space, kControl, u" "},
      {GDK_KEY_1, kControl, u""},
      {GDK_KEY_eacute, kControl, u""},
      // Alt types the plain character; Control with Alt types nothing.
      {GDK_KEY_a, kAlt, u"a"},
      {GDK_KEY_a, kControl | kAlt, u""},
      // Beyond the basic plane: a surrogate pair.
      {0x1000000 + 0x1F600, 0, u"\U0001F600"},
      // A keyval that encodes no character is not made into a broken one.
      {0x1000000 + 0xD800, 0, u""},
      {0x1000000 + 0xDFFF, 0, u""},
      {0x1000000 + 0x110000, 0, u""},
  };
  for (const TypedCase& c : cases) {
    EXPECT_EQ(TypedCharacters(c.keyval, c.state), c.typed)
        << "keyval 0x" << std::hex << c.keyval << ", state 0x" << c.state;
  }
}

struct StrokeCase {
  const char* what;
  KeyStroke stroke;
  UINT key_message;
  WPARAM virtual_key;
  LPARAM lparam;
  UINT char_message;
  std::u16string characters;
};

// Key codes of a PC keyboard under X (the scan code plus 8).
constexpr unsigned kKeyA = 38;  // scan 0x1E
constexpr unsigned kKeyX = 53;  // scan 0x2D
constexpr unsigned kAltL = 64;  // scan 0x38
constexpr unsigned kPad4 = 83;  // scan 0x4B
constexpr unsigned kPadEnter = 104;
constexpr unsigned kControlR = 105;
constexpr unsigned kRight = 114;
constexpr unsigned kEscape = 9;  // scan 0x01

TEST(KeyMessagesOf, BuildsTheMessagesAndLParamWindowsWouldGive) {
  const unsigned kAlt = GDK_MOD1_MASK;
  const StrokeCase cases[] = {
      {"a pressed", {true, GDK_KEY_a, kKeyA, 0, false}, WM_KEYDOWN, 'A', 0x001E0001, WM_CHAR, u"a"},
      {"a repeated", {true, GDK_KEY_a, kKeyA, 0, true}, WM_KEYDOWN, 'A', 0x401E0001, WM_CHAR, u"a"},
      {"a released", {false, GDK_KEY_a, kKeyA, 0, false}, WM_KEYUP, 'A', 0xC01E0001, 0, u""},
      {"Escape pressed",
       {true, GDK_KEY_Escape, kEscape, 0, false},
       WM_KEYDOWN,
       VK_ESCAPE,
       0x00010001,
       WM_CHAR,
       u"\x1b"},
      {"Right pressed",
       {true, GDK_KEY_Right, kRight, 0, false},
       WM_KEYDOWN,
       VK_RIGHT,
       0x016A0001,
       0,
       u""},
      {"pad 4 with Num Lock off",
       {true, GDK_KEY_KP_Left, kPad4, 0, false},
       WM_KEYDOWN,
       VK_LEFT,
       0x004B0001,
       0,
       u""},
      {"pad 4 with Num Lock on",
       {true, GDK_KEY_KP_4, kPad4, GDK_MOD2_MASK, false},
       WM_KEYDOWN,
       VK_NUMPAD0 + 4,
       0x004B0001,
       WM_CHAR,
       u"4"},
      {"pad Enter",
       {true, GDK_KEY_KP_Enter, kPadEnter, 0, false},
       WM_KEYDOWN,
       VK_RETURN,
       0x01600001,
       WM_CHAR,
       u"\r"},
      {"right Control pressed",
       {true, GDK_KEY_Control_R, kControlR, 0, false},
       WM_KEYDOWN,
       VK_CONTROL,
       0x01610001,
       0,
       u""},
      {"right Control released",
       {false, GDK_KEY_Control_R, kControlR, GDK_CONTROL_MASK, false},
       WM_KEYUP,
       VK_CONTROL,
       0xC1610001,
       0,
       u""},
      // Alt makes the messages the system's and sets the context bit, from
      // the Alt key's own press on.
      {"Alt pressed",
       {true, GDK_KEY_Alt_L, kAltL, 0, false},
       WM_SYSKEYDOWN,
       VK_MENU,
       0x20380001,
       0,
       u""},
      {"x with Alt",
       {true, GDK_KEY_x, kKeyX, kAlt, false},
       WM_SYSKEYDOWN,
       'X',
       0x202D0001,
       WM_SYSCHAR,
       u"x"},
      {"x released with Alt",
       {false, GDK_KEY_x, kKeyX, kAlt, false},
       WM_SYSKEYUP,
       'X',
       0xE02D0001,
       0,
       u""},
      {"Alt released",
       {false, GDK_KEY_Alt_L, kAltL, kAlt, false},
       WM_SYSKEYUP,
       VK_MENU,
       0xE0380001,
       0,
       u""},
      // With Control held too the key is no system key and types nothing.
      {"x with Control and Alt",
       {true, GDK_KEY_x, kKeyX, kAlt | GDK_CONTROL_MASK, false},
       WM_KEYDOWN,
       'X',
       0x202D0001,
       0,
       u""},
      {"x with Control",
       {true, GDK_KEY_x, kKeyX, GDK_CONTROL_MASK, false},
       WM_KEYDOWN,
       'X',
       0x002D0001,
       WM_CHAR,
       u"\x18"},
      // A key code below the server's range gives scan code 0, not a wrap.
      {"a with key code 0",
       {true, GDK_KEY_a, 0, 0, false},
       WM_KEYDOWN,
       'A',
       0x00000001,
       WM_CHAR,
       u"a"},
  };
  for (const StrokeCase& c : cases) {
    const KeyMessages messages = KeyMessagesOf(c.stroke);
    EXPECT_EQ(messages.key_message, c.key_message) << c.what;
    EXPECT_EQ(messages.virtual_key, c.virtual_key) << c.what;
    EXPECT_EQ(messages.lparam, c.lparam) << c.what << std::hex << ": 0x" << messages.lparam;
    EXPECT_EQ(messages.char_message, c.char_message) << c.what;
    EXPECT_EQ(messages.characters, c.characters) << c.what;
  }
}

TEST(KeyMessagesOf, OffersNothingForAKeyWithoutAVirtualKey) {
  for (unsigned keyval : {GDK_KEY_eacute, GDK_KEY_Super_L, GDK_KEY_dead_grave}) {
    const KeyMessages messages = KeyMessagesOf({true, keyval, 40, 0, false});
    EXPECT_EQ(messages.key_message, 0u) << gdk_keyval_name(keyval);
    EXPECT_EQ(messages.char_message, 0u) << gdk_keyval_name(keyval);
    EXPECT_TRUE(messages.characters.empty()) << gdk_keyval_name(keyval);
  }
}

TEST(HeldKeys, TellsARepeatedPressFromAFirstOne) {
  HeldKeys keys;
  EXPECT_FALSE(keys.Press(kKeyA));
  EXPECT_TRUE(keys.Press(kKeyA));
  EXPECT_FALSE(keys.Press(kKeyX)) << "another key is a press of its own";
  EXPECT_TRUE(keys.Press(kKeyA));
  keys.Release(kKeyA);
  EXPECT_FALSE(keys.Press(kKeyA));
  // A key let go while the window had no focus is a first press again.
  keys.Clear();
  EXPECT_FALSE(keys.Press(kKeyA));
  EXPECT_FALSE(keys.Press(kKeyX));
}

}  // namespace
