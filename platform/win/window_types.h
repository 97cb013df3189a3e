// The handle, parameter and geometry types of the window layer, with the
// Windows names and widths the web windows use.
//
// A window handle is an opaque pointer-sized value handed out by the window
// layer and never dereferenced: it fits into a WPARAM or a window property
// the way a Windows handle does, compares with nullptr, and is never reused
// within a run, so a stale handle stays dead.
#pragma once

#include <cstdint>

namespace win {

struct WindowHandleTag;
using HWND = WindowHandleTag*;

using DWORD = uint32_t;
using UINT = unsigned int;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HANDLE = void*;

inline uintptr_t HandleValue(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }
inline HWND HandleFromValue(uintptr_t value) { return reinterpret_cast<HWND>(value); }

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};

// Left and top inclusive, right and bottom exclusive.
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What WM_GETMINMAXINFO asks a window to fill in.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

}  // namespace win
