// What a window is: its toplevel settings, visibility, activation, title
// and properties.
#include <string>
#include <vector>

#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_props.h"
#include "platform/win/ui/window_title.h"
#include "tests/platform/win/display/window_test_support.h"

#include <X11/Xatom.h>

namespace {

using namespace win;
using window_test::PumpUntil;
using window_test::SyncWithServer;
using window_test::WindowLayerTest;

using WindowStateTest = WindowLayerTest;

// The atoms of the window's _NET_WM_STATE property, as GTK set it for the
// window manager.
std::vector<std::string> NetWmState(HWND hwnd) {
  // Reads up to 64 atoms. A missing property or a failed read gives an empty list.
  Display* display = window_test::XDisplay();
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(display, window_test::XidOf(hwnd),
                         XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      // The atom's name is copied into a std::string before XFree releases it.
      names.push_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

TEST_F(WindowStateTest, StylesBecomeTheToplevelsSettings) {
  HWND main = MakeWindow(0, 0, 300, 200);
  // The toolwindow and topmost styles on an owned window are expected to become transient-for,
  // skip-taskbar, skip-pager, a utility hint and the above state.
  HWND menu =
      MakeWindow(0, 0, 120, 180, main, nullptr, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  GtkWindow* main_window = GetGtkWindow(main);
  GtkWindow* menu_window = GetGtkWindow(menu);
  // The mapping between the two kinds of window works in both directions.
  EXPECT_EQ(main, WindowFromGtkWindow(main_window));
  EXPECT_EQ(menu, WindowFromGtkWindow(menu_window));

  EXPECT_FALSE(gtk_window_get_decorated(main_window));
  EXPECT_TRUE(gtk_widget_get_app_paintable(GTK_WIDGET(main_window)));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gdk_screen_get_default());
  // The RGBA visual is checked only where the screen offers one.
  if (rgba != nullptr) {
    EXPECT_EQ(rgba, gtk_widget_get_visual(GTK_WIDGET(main_window)));
  }
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(main_window));
  EXPECT_EQ(nullptr, gtk_window_get_transient_for(main_window));

  EXPECT_EQ(main_window, gtk_window_get_transient_for(menu_window));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(menu_window));
  EXPECT_TRUE(gtk_window_get_skip_pager_hint(menu_window));
  EXPECT_EQ(GDK_WINDOW_TYPE_HINT_UTILITY, gtk_window_get_type_hint(menu_window));
  // _NET_WM_STATE is read once the menu is shown and on the server.
  ShowAndWait(menu);
  const std::vector<std::string> state = NetWmState(menu);
  EXPECT_TRUE(Has(state, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(Has(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(Has(state, "_NET_WM_STATE_SKIP_PAGER"));
}

TEST_F(WindowStateTest, ShowCommandsAnswerThePreviousVisibility) {
  HWND hwnd = MakeWindow(0, 0, 200, 100);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // ShowWindow answers the visibility from before the call: false the first time, true the second.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));

  // A minimised window is still visible. Without a window manager nothing
  // confirms the request, and it stands.
  EXPECT_TRUE(ShowWindow(hwnd, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(ShowWindow(hwnd, SW_RESTORE));
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_TRUE(ShowWindow(hwnd, SW_SHOWMAXIMIZED));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_TRUE(ShowWindow(hwnd, SW_RESTORE));
  EXPECT_FALSE(IsZoomed(hwnd));

  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // Already hidden, so it answers false.
  EXPECT_FALSE(ShowWindow(hwnd, SW_HIDE));
  // Minimising a hidden window shows it minimised.
  EXPECT_FALSE(ShowWindow(hwnd, SW_MINIMIZE));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsIconic(hwnd));

  DestroyWindow(hwnd);
  // A destroyed window answers false and reports neither visible nor minimised.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));
}

// Menus close when they lose activation (WM_ACTIVATE with WA_INACTIVE).
TEST_F(WindowStateTest, ActivationMovesWithTheFocusAndIsReported) {
  HWND first = MakeWindow(0, 0, 200, 100);
  HWND second = MakeWindow(300, 0, 200, 100);
  ShowAndWait(first);
  ShowAndWait(second);

  // Activation arrives after SetForegroundWindow returns, so the test pumps until it does.
  EXPECT_TRUE(SetForegroundWindow(first));
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == first; }));
  ASSERT_FALSE(Received(first, WM_ACTIVATE).empty());
  EXPECT_EQ(WA_ACTIVE, Received(first, WM_ACTIVATE).back().wparam);

  // SetActiveWindow answers the window that was active before.
  EXPECT_EQ(first, SetActiveWindow(second));
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == second; }));
  // The last WM_ACTIVATE that first received must say it lost activation.
  ASSERT_TRUE(PumpUntil([&] {
    return !Received(first, WM_ACTIVATE).empty() &&
           Received(first, WM_ACTIVATE).back().wparam == WA_INACTIVE;
  }));
  EXPECT_FALSE(SetForegroundWindow(nullptr));
}

TEST_F(WindowStateTest, EnablingAnswersWhetherTheWindowWasDisabled) {
  HWND hwnd = MakeWindow(0, 0, 100, 100);
  // EnableWindow answers whether the window was disabled before: false, false, then true, true.
  EXPECT_FALSE(EnableWindow(hwnd, true));
  EXPECT_FALSE(EnableWindow(hwnd, false));
  EXPECT_TRUE(EnableWindow(hwnd, false));
  EXPECT_TRUE(EnableWindow(hwnd, true));
  EXPECT_TRUE(IsWindowEnabled(hwnd));
  DestroyWindow(hwnd);
  // A destroyed window is not enabled and cannot be enabled.
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  EXPECT_FALSE(EnableWindow(hwnd, true));
}

TEST_F(WindowStateTest, TitlesAndPropertiesBelongToTheirWindow) {
  HWND hwnd = MakeWindow(0, 0, 100, 100);
  HWND other = MakeWindow(0, 0, 100, 100);
  EXPECT_EQ("", GetWindowText(hwnd));
  // A title outside ASCII comes back unchanged and stays on its own window.
  EXPECT_TRUE(SetWindowText(hwnd, "风暴坦布"));
  EXPECT_EQ("风暴坦布", GetWindowText(hwnd));
  EXPECT_EQ("", GetWindowText(other));

  // Properties are kept per window and keyed by this name string.
  const std::string name = "{C2570ADF-4B68-447A-AE99-99577EAAFFE7}";
  EXPECT_EQ(nullptr, GetProp(hwnd, name));
  EXPECT_TRUE(SetProp(hwnd, name, hwnd));
  EXPECT_EQ(static_cast<HANDLE>(hwnd), GetProp(hwnd, name));
  EXPECT_EQ(nullptr, GetProp(other, name));
  // Setting the same name again replaces the value.
  EXPECT_TRUE(SetProp(hwnd, name, other));
  EXPECT_EQ(static_cast<HANDLE>(other), GetProp(hwnd, name));
  // RemoveProp answers the value it removed, and null when nothing is set.
  EXPECT_EQ(static_cast<HANDLE>(other), RemoveProp(hwnd, name));
  EXPECT_EQ(nullptr, GetProp(hwnd, name));
  EXPECT_EQ(nullptr, RemoveProp(hwnd, name));

  DestroyWindow(hwnd);
  // After destruction, setting fails and the title reads as empty.
  EXPECT_FALSE(SetWindowText(hwnd, "x"));
  EXPECT_EQ("", GetWindowText(hwnd));
  EXPECT_FALSE(SetProp(hwnd, name, hwnd));
}

}  // namespace
