// What the window layer reads of the screen: whether a window manager runs.
#include "platform/win/ui/screen_info.h"

#include "tests/platform/win/display/window_test_support.h"

#include <X11/Xatom.h>

namespace {

using window_test::WindowLayerTest;
using window_test::XDisplay;

using ScreenInfoTest = WindowLayerTest;

// A window manager names itself with a window of its own that the root
// window and that window both name; one that ended may leave the root's
// name behind. The test's server runs none, so the root's name is the
// test's to set.
TEST_F(ScreenInfoTest, AWindowManagerRunsWhileTheRootAndItsOwnWindowNameIt) {
  Display* display = XDisplay();
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const auto name = [&](Window on, Window named) {
    XChangeProperty(display, on, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&named), 1);
  };
  const auto fresh_window = [&] { return XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0); };

  XDeleteProperty(display, root, check);
  XSync(display, False);
  EXPECT_FALSE(win::WindowManagerRunning()) << "nothing named";

  const Window own = fresh_window();
  name(own, own);
  name(root, own);
  XSync(display, False);
  EXPECT_TRUE(win::WindowManagerRunning()) << "named by both";

  const Window silent = fresh_window();
  name(root, silent);
  XSync(display, False);
  EXPECT_FALSE(win::WindowManagerRunning()) << "a window that names nothing";

  name(root, own);
  XDestroyWindow(display, own);
  XSync(display, False);
  EXPECT_FALSE(win::WindowManagerRunning()) << "a window that is gone";

  XDestroyWindow(display, silent);
  XDeleteProperty(display, root, check);
  XSync(display, False);
}

}  // namespace
