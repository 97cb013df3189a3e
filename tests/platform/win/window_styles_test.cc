/*
 * Checks TraitsForStyles, which maps a window's style, extended style and whether it has an owner
 * onto toplevel settings, for each kind of web window and for a plain framed one.
 */
#include "platform/win/window_styles.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

constexpr DWORD kWebWindowStyle = WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The cases show how each setting follows from the styles. WS_POPUP drops decoration, and
// WS_EX_LAYERED gives an RGBA visual and app painting. WS_EX_TOPMOST keeps the window above,
// WS_EX_TOOLWINDOW adds skip-pager and the utility hint, and an owner makes the window transient.
// Either an owner or a tool window skips the taskbar.
TEST(WindowStylesTest, EachWebWindowGetsTheToplevelSettingsItsStylesStandFor) {
  const struct {
    const char* window;
    DWORD style;
    DWORD ex_style;
    bool owned;
    WindowTraits want;
  } cases[] = {
      // decorated, rgba, paintable, above, skip taskbar, skip pager, utility, transient
      {"main",
       kWebWindowStyle,
       WS_EX_LAYERED,
       false,
       {false, true, true, false, false, false, false, false}},
      {"splash",
       kWebWindowStyle,
       WS_EX_LAYERED | WS_EX_TOPMOST,
       true,
       {false, true, true, true, true, false, false, true}},
      {"drop-down menu",
       kWebWindowStyle,
       WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
       true,
       {false, true, true, true, true, true, true, true}},
      {"tray menu",
       kWebWindowStyle,
       WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
       false,
       {false, true, true, true, true, true, true, false}},
      {"dialog",
       kWebWindowStyle,
       WS_EX_LAYERED,
       true,
       {false, true, true, false, true, false, false, true}},
      {"framed, opaque", 0, 0, false, {true, false, false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    const WindowTraits got = TraitsForStyles(c.style, c.ex_style, c.owned);
    EXPECT_EQ(c.want.decorated, got.decorated);
    EXPECT_EQ(c.want.rgba_visual, got.rgba_visual);
    EXPECT_EQ(c.want.app_paintable, got.app_paintable);
    EXPECT_EQ(c.want.keep_above, got.keep_above);
    EXPECT_EQ(c.want.skip_taskbar, got.skip_taskbar);
    EXPECT_EQ(c.want.skip_pager, got.skip_pager);
    EXPECT_EQ(c.want.utility_type_hint, got.utility_type_hint);
    EXPECT_EQ(c.want.transient_for_owner, got.transient_for_owner);
  }
}

TEST(WindowStylesTest, StyleValuesAreWindows) {
  // The popup, minimize and maximize bits together must equal 0x80030000.
  EXPECT_EQ(0x80030000u, kWebWindowStyle);
  EXPECT_EQ(0x80000u, WS_EX_LAYERED);
  EXPECT_EQ(0x80u, WS_EX_TOOLWINDOW);
  EXPECT_EQ(0x8u, WS_EX_TOPMOST);
}

}  // namespace
