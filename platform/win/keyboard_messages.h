// The keyboard and focus messages a window is offered, with the Windows
// numbers, and the flag bits of a key message's lParam.
//
// A key message's lParam packs, as Windows builds it: the repeat count in
// bits 0-15, the scan code in bits 16-23, and the KF_ flags below in the high
// word (bit 24 extended key, bit 29 Alt held, bit 30 key down before, bit 31
// key going up). A character message carries the lParam of the key press
// that typed it.
#pragma once

#include "platform/win/window_types.h"

namespace win {

// wParam: the window losing (WM_SETFOCUS) or getting (WM_KILLFOCUS) the
// focus, or 0 when none of the program's.
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;

// wParam: the virtual-key code (virtual_keys.h).
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// wParam: one UTF-16 code unit of the typed character.
constexpr UINT WM_CHAR = 0x0102;
// The same three while Alt is held (and Control is not).
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;

// Flags of HIWORD(lParam) of the key and character messages.
constexpr UINT KF_EXTENDED = 0x0100;
constexpr UINT KF_ALTDOWN = 0x2000;
constexpr UINT KF_REPEAT = 0x4000;
constexpr UINT KF_UP = 0x8000;

}  // namespace win
