// Button rectangles a page may send with its drop-down menu request, the
// extreme ones among them: sums that pass 32 bits, places far outside the
// window, numbers that are no numbers. Shared by the test of the menu's
// place without a display and by the test of the menu the window opens.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "app/ui/main_window.h"
#include "platform/cef/common/cef_values.h"
#include "platform/win/window_types.h"

namespace app_ui_test {

struct PageRectangleCase {
  std::vector<double> rect;
  bool as_doubles;
  bool read;      // a rectangle at all: the menu opens
  win::POINT at;  // the menu's top left in the window's client area, when read
};

inline std::vector<PageRectangleCase> ExtremePageRectangles() {
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr int kWidth = CDuzeVuDuzazMainWindow::kWidth;
  constexpr int kHeight = CDuzeVuDuzazMainWindow::kHeight;
  return {
      {{10, 20, 80, 30}, false, true, {10, 50}},
      {{10.7, 20.2, 80, 30.9}, true, true, {10, 50}},
      {{10.9, 20.5, 3, 4.9}, true, true, {10, 24}},
      {{0, kMax, 0, 1}, false, false, {}},
      {{kMax, kMax, kMax, kMax}, false, false, {}},
      {{kMin, kMin, 0, -1}, false, false, {}},
      {{kMax, 0, 1, 0}, false, false, {}},
      {{0, kMax, 0, 0}, false, true, {0, kHeight}},
      {{kMin, kMin, 0, 0}, false, true, {0, 0}},
      {{kMax, kMax, 0, 0}, false, true, {kWidth, kHeight}},
      {{-40, 100000, 5, 5}, false, true, {0, kHeight}},
      {{70000, 5, 5, 5}, false, true, {kWidth, 10}},
      {{1e300, 0, 0, 0}, true, false, {}},
      {{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0}, true, false, {}},
      {{0, 0, 1}, false, false, {}},
  };
}

// The rectangle as the page sends it: whole numbers as int32, the others as
// doubles.
inline CefRefPtr<CefListValue> PageRectangleList(const PageRectangleCase& c) {
  CefRefPtr<CefListValue> rect = CefListValue::Create();
  for (size_t i = 0; i < c.rect.size(); ++i) {
    if (c.as_doubles) {
      rect->SetDouble(i, c.rect[i]);
    } else {
      rect->SetInt(i, static_cast<int>(c.rect[i]));
    }
  }
  return rect;
}

}  // namespace app_ui_test
