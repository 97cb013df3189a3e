// Input to enabled and disabled windows, with clicks from the X server's
// test extension (xdotool), as a user's would come.
#include <string>

#include "platform/win/ui/window_activation.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using namespace win;
using window_test::PumpUntil;
using window_test::RunCommand;
using window_test::SyncWithServer;
using window_test::WindowLayerTest;

struct Clicks {
  int presses = 0;
  int releases = 0;
};

gboolean CountPress(GtkWidget*, GdkEventButton*, gpointer data) {
  ++static_cast<Clicks*>(data)->presses;
  return FALSE;
}

gboolean CountRelease(GtkWidget*, GdkEventButton*, gpointer data) {
  ++static_cast<Clicks*>(data)->releases;
  return FALSE;
}

class WindowInputTest : public WindowLayerTest {
 protected:
  // A shown window whose button events are counted.
  HWND MakeClickableWindow(int x, int y, Clicks* clicks, HWND owner = nullptr) {
    HWND hwnd = MakeWindow(x, y, 200, 150, owner);
    GtkWidget* widget = GTK_WIDGET(GetGtkWindow(hwnd));
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(CountPress), clicks);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(CountRelease), clicks);
    ShowAndWait(hwnd);
    return hwnd;
  }

  // xdotool returns once the server has taken the input; a round trip then
  // makes sure GTK has had every event it caused.
  void Xdotool(const std::string& arguments) {
    RunCommand("xdotool " + arguments);
    SyncWithServer();
  }
};

TEST_F(WindowInputTest, ADisabledWindowIgnoresClicksThatAnEnabledOneTakes) {
  Clicks clicks;
  HWND hwnd = MakeClickableWindow(100, 100, &clicks);
  EXPECT_TRUE(IsWindowEnabled(hwnd));
  EXPECT_FALSE(EnableWindow(hwnd, false));
  EXPECT_FALSE(IsWindowEnabled(hwnd));

  window_test::MovePointer(150, 150);
  Xdotool("click 1");
  EXPECT_EQ(0, clicks.presses);
  EXPECT_EQ(0, clicks.releases);

  EXPECT_TRUE(EnableWindow(hwnd, true));
  Xdotool("click 1");
  ASSERT_TRUE(PumpUntil([&] { return clicks.releases > 0; }));
  EXPECT_GT(clicks.presses, 0);
}

// The press that opens a modal window comes before the owner is disabled;
// its release must still reach the owner's page.
TEST_F(WindowInputTest, AButtonPressedBeforeDisablingComesUpInTheWindow) {
  Clicks clicks;
  HWND hwnd = MakeClickableWindow(100, 100, &clicks);
  window_test::MovePointer(150, 150);
  Xdotool("mousedown 1");
  ASSERT_TRUE(PumpUntil([&] { return clicks.presses > 0; }));
  EnableWindow(hwnd, false);
  Xdotool("mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return clicks.releases > 0; }));
  const Clicks before = clicks;
  Xdotool("click 1");
  EXPECT_EQ(before.presses, clicks.presses);
  EXPECT_EQ(before.releases, clicks.releases);
}

TEST_F(WindowInputTest, OtherWindowsKeepTakingClicksWhileAnOwnerIsDisabled) {
  Clicks owner_clicks;
  Clicks modal_clicks;
  HWND owner = MakeClickableWindow(100, 100, &owner_clicks);
  MakeClickableWindow(400, 100, &modal_clicks, owner);
  EnableWindow(owner, false);
  window_test::MovePointer(450, 150);
  Xdotool("click 1");
  ASSERT_TRUE(PumpUntil([&] { return modal_clicks.releases > 0; }));
  window_test::MovePointer(150, 150);
  Xdotool("click 1");
  EXPECT_EQ(0, owner_clicks.presses);
}

// Without a window manager the focus moves only where the program moves it,
// which is what a press on the disabled owner does.
TEST_F(WindowInputTest, APressOnADisabledOwnerBringsItsModalWindowForward) {
  Clicks owner_clicks;
  Clicks modal_clicks;
  HWND owner = MakeClickableWindow(100, 100, &owner_clicks);
  HWND modal = MakeClickableWindow(400, 100, &modal_clicks, owner);
  SetForegroundWindow(owner);
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == owner; }));
  EnableWindow(owner, false);

  window_test::MovePointer(150, 150);
  Xdotool("click 1");
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == modal; }));
  EXPECT_EQ(0, owner_clicks.presses);
  EXPECT_EQ(0, modal_clicks.presses);
}

}  // namespace
