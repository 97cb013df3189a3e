// Where the notification-area menu goes, and which panel edge a click is
// taken to be near: pure functions, no display.
#include "app/ui/tray_icon.h"

#include <gtest/gtest.h>

#include "platform/win/ui/notification_icon.h"

namespace {

constexpr int kW = 120;
constexpr int kH = 180;

TEST(TrayMenuOriginTest, SitsBesideThePointerAwayFromThePanelAndTurnsBackAtTheWorkAreaEnd) {
  // 1920 x 1080 screen; the work area leaves room for the panel on its edge.
  struct Case {
    const char* what;
    int edge;
    win::RECT work_area;
    win::POINT cursor;
    win::POINT expected;
  };
  const Case cases[] = {
      {"bottom, room to the right", win::ABE_BOTTOM, {0, 0, 1920, 1040}, {1700, 1050}, {1700, 860}},
      {"bottom, near the right end",
       win::ABE_BOTTOM,
       {0, 0, 1920, 1040},
       {1850, 1050},
       {1720, 860}},
      {"top, room to the right", win::ABE_TOP, {0, 40, 1920, 1080}, {1700, 20}, {1700, 30}},
      {"top, near the right end", win::ABE_TOP, {0, 40, 1920, 1080}, {1850, 20}, {1720, 30}},
      {"left, room below", win::ABE_LEFT, {40, 0, 1920, 1080}, {20, 500}, {30, 500}},
      {"left, near the bottom", win::ABE_LEFT, {40, 0, 1920, 1080}, {20, 1000}, {30, 810}},
      {"right, room below", win::ABE_RIGHT, {0, 0, 1880, 1080}, {1900, 500}, {1770, 500}},
      {"right, near the bottom", win::ABE_RIGHT, {0, 0, 1880, 1080}, {1900, 1000}, {1770, 810}},
      {"unknown edge", 7, {0, 0, 1920, 1040}, {1700, 1050}, {0, 0}},
  };
  for (const Case& c : cases) {
    const win::POINT origin = TrayMenuOrigin(c.edge, c.cursor, c.work_area, kW, kH);
    EXPECT_EQ(c.expected.x, origin.x) << c.what;
    EXPECT_EQ(c.expected.y, origin.y) << c.what;
  }
}

TEST(PanelEdgeTest, ThePanelIsWhereTheWorkAreaLeavesRoomAndTheNearestEdgeWithoutOne) {
  const win::RECT screen{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    win::RECT work_area;
    win::POINT click;
    int expected;
  };
  const Case cases[] = {
      {"bottom panel", {0, 0, 1920, 1040}, {1700, 1050}, win::ABE_BOTTOM},
      {"top panel", {0, 32, 1920, 1080}, {1700, 10}, win::ABE_TOP},
      {"left panel", {48, 0, 1920, 1080}, {20, 600}, win::ABE_LEFT},
      {"right panel", {0, 0, 1872, 1080}, {1900, 600}, win::ABE_RIGHT},
      {"top and left panels, click at the top", {48, 32, 1920, 1080}, {900, 10}, win::ABE_TOP},
      {"no panel, click near the right", screen, {1910, 500}, win::ABE_RIGHT},
      {"no panel, click in the middle", screen, {960, 540}, win::ABE_BOTTOM},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, win::PanelEdgeOf(screen, c.work_area, c.click)) << c.what;
  }
}

}  // namespace
