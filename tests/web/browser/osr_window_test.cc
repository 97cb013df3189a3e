// Where the host sends a window's pointer input: the routing of a press by
// its hit-test code, the message forms of GDK's events, and the rule that
// keeps a Shift press and its drag from the page.
#include "web/browser/osr_window.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/win/window_messages.h"

namespace {

struct PressCase {
  int hit_code;
  unsigned button;
  PressRoute route;
};

TEST(RouteButtonPress, SendsEachPressWhereItsHitCodeSays) {
  const PressCase cases[] = {
      {win::HTCLIENT, 1, PressRoute::kPage},
      {win::HTCLIENT, 2, PressRoute::kPage},
      {win::HTCLIENT, 3, PressRoute::kPage},
      {win::HTCAPTION, 1, PressRoute::kMoveDrag},
      {win::HTLEFT, 1, PressRoute::kResizeDrag},
      {win::HTTOP, 1, PressRoute::kResizeDrag},
      {win::HTBOTTOMRIGHT, 1, PressRoute::kResizeDrag},
      // Only the left button moves or sizes; the others are nobody's there.
      {win::HTCAPTION, 3, PressRoute::kNothing},
      {win::HTCAPTION, 2, PressRoute::kNothing},
      {win::HTBOTTOM, 3, PressRoute::kNothing},
      // A code no rule knows is neither the page's nor a drag.
      {0, 1, PressRoute::kNothing},
      {win::HTBOTTOMRIGHT + 1, 1, PressRoute::kNothing},
  };
  for (const PressCase& c : cases) {
    EXPECT_EQ(RouteButtonPress(c.hit_code, c.button), c.route)
        << "hit code " << c.hit_code << ", button " << c.button;
  }
}

TEST(ButtonMessage, NamesEachButtonsPressAndRelease) {
  using namespace osr_message;
  EXPECT_EQ(ButtonMessage(1, true), WM_LBUTTONDOWN);
  EXPECT_EQ(ButtonMessage(1, false), WM_LBUTTONUP);
  EXPECT_EQ(ButtonMessage(2, true), WM_MBUTTONDOWN);
  EXPECT_EQ(ButtonMessage(2, false), WM_MBUTTONUP);
  EXPECT_EQ(ButtonMessage(3, true), WM_RBUTTONDOWN);
  EXPECT_EQ(ButtonMessage(3, false), WM_RBUTTONUP);
  // Extra mouse buttons have no message and are not offered.
  EXPECT_EQ(ButtonMessage(8, true), 0u);
}

TEST(MouseKeyFlags, CarriesButtonsAndModifiers) {
  using namespace osr_message;
  EXPECT_EQ(MouseKeyFlags(0), 0u);
  EXPECT_EQ(MouseKeyFlags(GDK_BUTTON1_MASK | GDK_SHIFT_MASK), MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(MouseKeyFlags(GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_CONTROL_MASK),
            MK_MBUTTON | MK_RBUTTON | MK_CONTROL);
  // Alt and the lock keys have no MK_ flag.
  EXPECT_EQ(MouseKeyFlags(GDK_MOD1_MASK | GDK_LOCK_MASK), 0u);
}

TEST(ShiftDragFilter, KeepsAShiftPressItsMovesAndItsReleaseFromThePage) {
  ShiftDragFilter filter;
  EXPECT_TRUE(filter.AdmitMotion());
  EXPECT_FALSE(filter.AdmitPress(true));
  EXPECT_TRUE(filter.active());
  EXPECT_FALSE(filter.AdmitMotion());
  EXPECT_FALSE(filter.AdmitMotion());
  EXPECT_FALSE(filter.AdmitRelease());
  EXPECT_FALSE(filter.active());
  // Back to normal after that release.
  EXPECT_TRUE(filter.AdmitMotion());
  EXPECT_TRUE(filter.AdmitPress(false));
  EXPECT_TRUE(filter.AdmitRelease());
}

TEST(ShiftDragFilter, APlainPressDuringTheDragGoesThroughAndTheNextReleaseEndsIt) {
  ShiftDragFilter filter;
  ASSERT_FALSE(filter.AdmitPress(true));
  EXPECT_TRUE(filter.AdmitPress(false));
  EXPECT_TRUE(filter.active());
  EXPECT_FALSE(filter.AdmitRelease());
  EXPECT_TRUE(filter.AdmitRelease());
}

TEST(OSRWindow, RefusesAHandleThatIsNoWindowAndKeepsNoReference) {
  CefRefPtr<OSRWindow> host = OSRWindow::Create(nullptr);
  EXPECT_FALSE(host->CreateWidget(nullptr));
  EXPECT_FALSE(host->CreateWidget(reinterpret_cast<win::HWND>(0x1234)));
  EXPECT_EQ(host->hwnd(), nullptr);
  EXPECT_EQ(host->GetRefCt(), 1);
}

TEST(OSRMessageDelegate, AnswersNothingByDefault) {
  class Delegate : public OSRWindow::OSRMessageDelegate {
    IMPLEMENT_REFCOUNTING(Delegate);
  };
  CefRefPtr<Delegate> delegate(new Delegate);
  bool handled = false;
  EXPECT_EQ(delegate->OnWindowMessage(win::WM_NCHITTEST, 0, 0, &handled), 0);
  EXPECT_FALSE(handled);
}

}  // namespace
