// Placement, rectangles, the work area and the pointer, checked against
// what the X server reports.
#include "platform/win/ui/window_geometry.h"

#include <string>

#include "platform/win/ui/screen_info.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_drag.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using namespace win;
using window_test::PumpUntil;
using window_test::RunCommand;
using window_test::ServerRect;
using window_test::SyncWithServer;
using window_test::WindowLayerTest;
using window_test::XidOf;
using window_test::XwininfoRect;

// Adds helpers that compare three views of a window: the layer's rectangle, the server's and
// xwininfo's.
class WindowGeometryTest : public WindowLayerTest {
 protected:
  RECT TrackedRect(HWND hwnd) {
    RECT rect;
    EXPECT_TRUE(GetWindowRect(hwnd, &rect));
    return rect;
  }

  // Waits until the X server has the window at `want` and the layer says so
  // too. A move and a resize may reach the server one after the other.
  bool SettlesAt(HWND hwnd, const RECT& want) {
    // The server and the layer must agree on the same poll, not just each reach want at some
    // point.
    return PumpUntil([&] { return ServerRect(hwnd) == want && TrackedRect(hwnd) == want; });
  }

  RECT Xwininfo(HWND hwnd) {
    // xwininfo, run by X id, gives a third view independent of the layer's own queries.
    return XwininfoRect(RunCommand("xwininfo -id " + std::to_string(XidOf(hwnd))));
  }
};

TEST_F(WindowGeometryTest, MovesAndSizesAgreeWithTheServer) {
  HWND hwnd = MakeWindow(50, 60, 300, 200);
  // RECT holds edges, not sizes: right = 50 + 300 = 350 and bottom = 60 + 200 = 260.
  EXPECT_EQ((RECT{50, 60, 350, 260}), TrackedRect(hwnd));
  ShowAndWait(hwnd);
  ASSERT_TRUE(SettlesAt(hwnd, RECT{50, 60, 350, 260}));
  EXPECT_EQ((RECT{50, 60, 350, 260}), Xwininfo(hwnd));

  // Gives 200 + 320 = 520 and 150 + 240 = 390.
  ASSERT_TRUE(MoveWindow(hwnd, 200, 150, 320, 240, true));
  EXPECT_EQ((RECT{200, 150, 520, 390}), TrackedRect(hwnd));  // at once, as on Windows
  ASSERT_TRUE(SettlesAt(hwnd, RECT{200, 150, 520, 390}));
  EXPECT_EQ((RECT{200, 150, 520, 390}), Xwininfo(hwnd));

  RECT client;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  // The client rectangle starts at the origin and matches the full 320 by 240 window.
  EXPECT_EQ((RECT{0, 0, 320, 240}), client);
  POINT point{210, 170};
  ASSERT_TRUE(ScreenToClient(hwnd, &point));
  // The point (210, 170) on the screen becomes 210 - 200 = 10 and 170 - 150 = 20 in the client.
  EXPECT_EQ((POINT{10, 20}), point);
  ASSERT_TRUE(ClientToScreen(hwnd, &point));
  EXPECT_EQ((POINT{210, 170}), point);
}

// The splash is centred over the main window while both are hidden.
TEST_F(WindowGeometryTest, AHiddenWindowKeepsItsPlaceAndComesBackThere) {
  HWND hwnd = MakeWindow(40, 40, 200, 100);
  ShowAndWait(hwnd);
  ShowWindow(hwnd, SW_HIDE);
  SyncWithServer();
  // Moved while hidden, without a repaint. The layer must report the new place before the window
  // is shown.
  ASSERT_TRUE(MoveWindow(hwnd, 300, 250, 200, 100, false));
  SyncWithServer();
  EXPECT_EQ((RECT{300, 250, 500, 350}), TrackedRect(hwnd));
  ShowAndWait(hwnd);
  ASSERT_TRUE(SettlesAt(hwnd, RECT{300, 250, 500, 350}));
}

TEST_F(WindowGeometryTest, SetWindowPosMovesWithoutResizingAndShows) {
  HWND hwnd = MakeWindow(0, 0, 120, 180, nullptr, nullptr,
                         WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  // SWP_NOSIZE keeps the 120 by 180 size from creation: 500 + 120 = 620 and 400 + 180 = 580.
  // SWP_SHOWWINDOW makes the window visible at once.
  ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 500, 400, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ((RECT{500, 400, 620, 580}), TrackedRect(hwnd));
  // Waits for the window to be mapped before the rectangles are compared.
  ASSERT_TRUE(PumpUntil([&] { return window_test::MappedOnServer(hwnd); }));
  ASSERT_TRUE(SettlesAt(hwnd, RECT{500, 400, 620, 580}));

  // With both NOMOVE and NOSIZE, only the hide takes effect, and the rectangle stays where it was.
  ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ((RECT{500, 400, 620, 580}), TrackedRect(hwnd));
  // A null window is refused.
  EXPECT_FALSE(SetWindowPos(nullptr, HWND_TOP, 0, 0, 0, 0, 0));
}

// A window that answers WM_GETMINMAXINFO with one size keeps that size.
TEST_F(WindowGeometryTest, AWindowsSizeLimitsHold) {
  // The minimum and the maximum track size are equal, which pins the size at 370 by 210.
  HWND hwnd = MakeWindow(10, 10, 370, 210, nullptr, [](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_GETMINMAXINFO) {
      auto* info = reinterpret_cast<MINMAXINFO*>(l);
      info->ptMinTrackSize = POINT{370, 210};
      info->ptMaxTrackSize = POINT{370, 210};
      return static_cast<LRESULT>(0);
    }
    return DefWindowProc(h, message, w, l);
  });
  ShowAndWait(hwnd);
  // The 1000 by 50 request is clamped to 370 by 210, but the position holds: 20 + 370 = 390 and 30
  // + 210 = 240.
  ASSERT_TRUE(MoveWindow(hwnd, 20, 30, 1000, 50, true));
  EXPECT_EQ((RECT{20, 30, 390, 240}), TrackedRect(hwnd));
  ASSERT_TRUE(SettlesAt(hwnd, RECT{20, 30, 390, 240}));
  // Confirms that the layer asked the procedure for its limits.
  EXPECT_FALSE(Received(hwnd, WM_GETMINMAXINFO).empty());
}

TEST_F(WindowGeometryTest, WorkAreaAndDesktopAreTheScreenWithoutPanels) {
  // The test server runs no panels, so the work area and the desktop should both equal the root
  // window.
  const RECT root = XwininfoRect(RunCommand("xwininfo -root"));
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(root, work);
  RECT desktop;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
  EXPECT_EQ(root, desktop);
  // The desktop handle yields a rectangle, yet it does not count as a window.
  EXPECT_FALSE(IsWindow(GetDesktopWindow()));
  EXPECT_FALSE(SystemParametersInfo(0x0048, 0, &work, 0));  // any other action
  // A null output pointer is refused.
  EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, nullptr, 0));
}

TEST_F(WindowGeometryTest, TheCursorIsWhereThePointerWasMoved) {
  window_test::MovePointer(321, 234);
  POINT point;
  ASSERT_TRUE(GetCursorPos(&point));
  EXPECT_EQ((POINT{321, 234}), point);
}

// The press handler reads hit_code on each press, so the test can switch from moving to resizing
// between drags.
struct DragRequest {
  HWND hwnd;
  int hit_code;  // HTCAPTION moves
};

// The press's root coordinates, button and time start the drag, either a move or a resize by edge
// code.
gboolean StartDrag(GtkWidget*, GdkEventButton* event, gpointer data) {
  const auto* request = static_cast<const DragRequest*>(data);
  const int x = static_cast<int>(event->x_root);
  const int y = static_cast<int>(event->y_root);
  if (request->hit_code == HTCAPTION) {
    EXPECT_TRUE(BeginMoveDrag(request->hwnd, event->button, x, y, event->time));
  } else {
    EXPECT_TRUE(
        BeginResizeDrag(request->hwnd, request->hit_code, event->button, x, y, event->time));
  }
  // Returning TRUE stops other handlers from taking the press.
  return TRUE;
}

// GDK carries the drag out itself where no window manager runs.
TEST_F(WindowGeometryTest, DragsStartedFromAPressMoveAndResizeTheWindow) {
  HWND hwnd = MakeWindow(100, 100, 200, 150);
  DragRequest request{hwnd, HTCAPTION};
  GtkWidget* widget = GTK_WIDGET(GetGtkWindow(hwnd));
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
  // The signal holds a pointer to the local request, which lives until the test ends.
  g_signal_connect(widget, "button-press-event", G_CALLBACK(StartDrag), &request);
  ShowAndWait(hwnd);

  window_test::MovePointer(150, 110);
  RunCommand("xdotool mousedown 1");
  // A round trip lets the press be handled before the pointer moves.
  SyncWithServer();
  window_test::MovePointer(210, 150);
  RunCommand("xdotool mouseup 1");
  // The pointer moved by (60, 40) from (150, 110). The window moves to 100 + 60 = 160 and 100 + 40
  // = 140, and keeps its 200 by 150 size.
  ASSERT_TRUE(SettlesAt(hwnd, RECT{160, 140, 360, 290}));

  request.hit_code = HTBOTTOMRIGHT;
  window_test::MovePointer(355, 285);
  RunCommand("xdotool mousedown 1");
  SyncWithServer();
  window_test::MovePointer(395, 305);
  RunCommand("xdotool mouseup 1");
  // The corner is dragged by (40, 20), so the width becomes 240 (right 400) and the height 170
  // (bottom 310), with the top-left fixed.
  ASSERT_TRUE(SettlesAt(hwnd, RECT{160, 140, 400, 310}));

  // HTCAPTION is not a resize edge, so the resize is refused.
  EXPECT_FALSE(BeginResizeDrag(hwnd, HTCAPTION, 1, 0, 0, 0));
  EXPECT_FALSE(BeginMoveDrag(nullptr, 1, 0, 0, 0));
  EnableWindow(hwnd, false);
  // A disabled window does not start a move.
  EXPECT_FALSE(BeginMoveDrag(hwnd, 1, 0, 0, 0));
}

}  // namespace
