// The page host on a real X server, with input from the XTEST extension
// (xdotool) as a user's would come. The page is stood for by a widget that
// counts the presses it gets: what is tested is which input the host lets
// through to whatever view fills the window.
#include "web/browser/osr_window.h"

#include <gtk/gtk.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/cef/common/cef_process_message.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_rect.h"
#include "platform/win/window_styles.h"
#include "web/browser/ui_window.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/test_windowing.h"
#include "tests/support/x_server_input.h"

namespace {

using testing_support::PumpUntil;
using testing_support::SyncWithServer;
using testing_support::Xdotool;

constexpr win::DWORD kStyle = win::WS_POPUP;
constexpr win::DWORD kExStyle = win::WS_EX_LAYERED;

class DragWindow : public CTamblinUIWindow {
 public:
  DragWindow() {
    set_caption_drag(true);
    set_caption_height(30);
    set_resizable(true);
    SetMinTrackSize(100, 60);
    SetMaxTrackSize(400, 300);
  }

  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override {
    const win::LRESULT result = CTamblinUIWindow::OnWindowMessage(message, wparam, lparam, handled);
    if (*handled) return result;
    if (take_left_presses && message == osr_message::WM_LBUTTONDOWN) {
      taken_at = lparam;
      *handled = true;
      return 0;
    }
    return result;
  }

  bool take_left_presses = false;
  win::LPARAM taken_at = 0;
};

// The web window's answers, as the host asks for them.
class WindowDelegate : public OSRWindow::OSRMessageDelegate {
 public:
  explicit WindowDelegate(CTamblinUIWindow* window) : window_(window) {}
  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override {
    return window_->OnWindowMessage(message, wparam, lparam, handled);
  }

 private:
  CTamblinUIWindow* window_;
  IMPLEMENT_REFCOUNTING(WindowDelegate);
};

class CountingProvider : public OSRBrowserProvider {
 public:
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void CloseBrowser() override { ++closes; }
  int closes = 0;
};

struct PageClicks {
  int presses = 0;
  int releases = 0;
};

gboolean CountPress(GtkWidget*, GdkEventButton*, gpointer data) {
  // GDK's double-press reports count too: none may reach a page that was
  // not meant to get the press.
  ++static_cast<PageClicks*>(data)->presses;
  return TRUE;
}
gboolean CountRelease(GtkWidget*, GdkEventButton*, gpointer data) {
  ++static_cast<PageClicks*>(data)->releases;
  return TRUE;
}

class OSRWindowDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display";
    window_ = new DragWindow();
    ASSERT_TRUE(window_->Create(win::RECT{0, 0, 200, 100}, "", nullptr, kStyle, kExStyle));
    // A hole over (10..30, 0..20) of the band, as a page's title button.
    CefRefPtr<CefProcessMessage> holes = CefProcessMessage::Create("tb.action.reg_title_widget_rc");
    CefRefPtr<CefListValue> hole = CefListValue::Create();
    hole->SetInt(0, 10);
    hole->SetInt(1, 0);
    hole->SetInt(2, 20);
    hole->SetInt(3, 20);
    holes->GetArgumentList()->SetList(0, hole);
    ASSERT_TRUE(window_->DispatchProcessMessage(nullptr, PID_RENDERER, holes));

    host_ = OSRWindow::Create(&provider_);
    delegate_ = new WindowDelegate(window_.get());
    ASSERT_TRUE(host_->CreateWidget(window_->hwnd()));
    host_->SetMessageDelegate(delegate_.get());

    // Once an earlier test of this program has started the embedding, the
    // window made its own page view; that view then stands for the page.
    GtkWindow* toplevel = win::GetGtkWindow(window_->hwnd());
    GtkWidget* page = gtk_bin_get_child(GTK_BIN(toplevel));
    if (page == nullptr) {
      page = gtk_event_box_new();
      gtk_container_add(GTK_CONTAINER(toplevel), page);
    }
    gtk_widget_add_events(page, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(page, "button-press-event", G_CALLBACK(CountPress), &clicks_);
    g_signal_connect(page, "button-release-event", G_CALLBACK(CountRelease), &clicks_);
    gtk_widget_show(page);

    win::ShowWindow(window_->hwnd(), win::SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] {
      GtkWidget* widget = GTK_WIDGET(win::GetGtkWindow(window_->hwnd()));
      return gtk_widget_get_mapped(widget) && gtk_widget_get_mapped(page);
    }));
    SyncWithServer();
    ASSERT_TRUE(win::GetWindowRect(window_->hwnd(), &origin_));
  }

  void TearDown() override {
    if (window_ && win::IsWindow(window_->hwnd())) win::DestroyWindow(window_->hwnd());
    testing_support::RunPending();
  }

  // Moves the pointer to a point of the window, in client coordinates.
  // (xdotool's own wait holds on for long when the pointer is there already.)
  void PointAt(int x, int y) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    int now_x = -1, now_y = -1;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &now_x, &now_y);
    if (now_x == origin_.left + x && now_y == origin_.top + y) return;
    Xdotool("mousemove --sync " + std::to_string(origin_.left + x) + " " +
            std::to_string(origin_.top + y));
  }

  void ClickAt(int x, int y) {
    PointAt(x, y);
    Xdotool("click 1");
  }

  CefRefPtr<DragWindow> window_;
  CefRefPtr<OSRWindow> host_;
  CefRefPtr<WindowDelegate> delegate_;
  CountingProvider provider_;
  PageClicks clicks_;
  win::RECT origin_{};
};

TEST_F(OSRWindowDisplayTest, AClickInTheBodyOrInAHoleReachesThePage) {
  ClickAt(100, 60);
  ASSERT_TRUE(PumpUntil([&] { return clicks_.releases == 1; }));
  EXPECT_EQ(clicks_.presses, 1);
  ClickAt(15, 10);
  ASSERT_TRUE(PumpUntil([&] { return clicks_.releases == 2; }));
  EXPECT_EQ(clicks_.presses, 2);
}

TEST_F(OSRWindowDisplayTest, APressInTheBandMovesTheWindowAndNeverReachesThePage) {
  PointAt(100, 10);
  Xdotool("mousedown 1");
  PointAt(150, 50);
  PointAt(160, 60);
  Xdotool("mouseup 1");
  // Without a window manager GDK moves the window itself while the button
  // is down.
  // The window passes the pointer's earlier places on its way: what counts
  // is where it comes to rest.
  win::RECT moved{};
  EXPECT_TRUE(PumpUntil([&] {
    win::GetWindowRect(window_->hwnd(), &moved);
    return moved.left - origin_.left == 60 && moved.top - origin_.top == 50;
  })) << "the window did not follow the pointer";
  EXPECT_EQ(moved.left - origin_.left, 60);
  EXPECT_EQ(moved.top - origin_.top, 50);
  EXPECT_EQ(clicks_.presses, 0);
  EXPECT_EQ(clicks_.releases, 0);
}

TEST_F(OSRWindowDisplayTest, APressOnTheCornerResizesTheWindowAndNeverReachesThePage) {
  PointAt(198, 98);
  Xdotool("mousedown 1");
  PointAt(230, 118);
  PointAt(248, 128);
  Xdotool("mouseup 1");
  win::RECT resized{};
  EXPECT_TRUE(PumpUntil([&] {
    win::GetWindowRect(window_->hwnd(), &resized);
    return win::RectWidth(resized) == 250 && win::RectHeight(resized) == 130;
  })) << "the window's corner did not follow the pointer";
  EXPECT_EQ(win::RectWidth(resized), 250);
  EXPECT_EQ(win::RectHeight(resized), 130);
  EXPECT_EQ(resized.left, origin_.left);
  EXPECT_EQ(resized.top, origin_.top);
  EXPECT_EQ(clicks_.presses, 0);
  EXPECT_EQ(clicks_.releases, 0);
}

// Only the left button drags; another press in the band is nobody's, and
// the window stays where it is.
TEST_F(OSRWindowDisplayTest, ARightPressInTheBandNeitherMovesNorReachesThePage) {
  PointAt(100, 10);
  Xdotool("mousedown 3");
  PointAt(150, 50);
  Xdotool("mouseup 3");
  win::RECT now{};
  ASSERT_TRUE(win::GetWindowRect(window_->hwnd(), &now));
  EXPECT_EQ(now, origin_);
  EXPECT_EQ(clicks_.presses, 0);
  EXPECT_EQ(clicks_.releases, 0);
}

TEST_F(OSRWindowDisplayTest, APressTheWindowAnswersGoesNoFurtherNorDoesItsRelease) {
  window_->take_left_presses = true;
  ClickAt(100, 60);
  EXPECT_EQ(win::GET_X_LPARAM(window_->taken_at), 100);
  EXPECT_EQ(win::GET_Y_LPARAM(window_->taken_at), 60);
  EXPECT_EQ(clicks_.presses, 0);
  EXPECT_EQ(clicks_.releases, 0);
  window_->take_left_presses = false;
  ClickAt(100, 70);
  ASSERT_TRUE(PumpUntil([&] { return clicks_.releases == 1; }));
  EXPECT_EQ(clicks_.presses, 1);
}

TEST_F(OSRWindowDisplayTest, AShiftClickIsKeptFromThePageAndAPlainOneIsNot) {
  PointAt(100, 60);
  Xdotool("keydown shift click 1 keyup shift");
  EXPECT_FALSE(host_->shift_drag_active());
  EXPECT_EQ(clicks_.presses, 0);
  EXPECT_EQ(clicks_.releases, 0);
  // Nor does either press of a Shift double click, GDK's double-press
  // report included.
  Xdotool("keydown shift click --repeat 2 --delay 50 1 keyup shift");
  EXPECT_FALSE(host_->shift_drag_active());
  EXPECT_EQ(clicks_.presses, 0);
  EXPECT_EQ(clicks_.releases, 0);
  // Away from there, so that GDK does not count it a third click.
  ClickAt(160, 80);
  ASSERT_TRUE(PumpUntil([&] { return clicks_.releases == 1; }));
  EXPECT_EQ(clicks_.presses, 1);
}

TEST_F(OSRWindowDisplayTest, ADisabledWindowsPageGetsNoClick) {
  win::EnableWindow(window_->hwnd(), false);
  ClickAt(100, 60);
  ClickAt(15, 10);
  EXPECT_EQ(clicks_.presses, 0);
  EXPECT_EQ(clicks_.releases, 0);
  win::EnableWindow(window_->hwnd(), true);
  ClickAt(100, 60);
  ASSERT_TRUE(PumpUntil([&] { return clicks_.releases == 1; }));
  EXPECT_EQ(clicks_.presses, 1);
}

TEST_F(OSRWindowDisplayTest, TheWindowsEndClosesTheBrowserAndLetsTheHostGo) {
  EXPECT_EQ(host_->GetRefCt(), 2);
  win::DestroyWindow(window_->hwnd());
  EXPECT_EQ(provider_.closes, 1);
  EXPECT_EQ(host_->GetRefCt(), 1);
  EXPECT_EQ(host_->hwnd(), nullptr);
}

// A page shows the windows beneath wherever it is clear: the window takes
// per-pixel alpha and paints nothing of its own under the view.
TEST(OSRWindowSurface, TheWindowCarriesAlphaAndOneHostHoldsOneWindow) {
  ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display";
  CefRefPtr<DragWindow> window = new DragWindow();
  ASSERT_TRUE(window->Create(win::RECT{0, 0, 120, 80}, "", nullptr, kStyle, kExStyle));
  GtkWidget* toplevel = GTK_WIDGET(win::GetGtkWindow(window->hwnd()));
  CountingProvider provider;
  CefRefPtr<OSRWindow> host = OSRWindow::Create(&provider);
  ASSERT_TRUE(host->CreateWidget(window->hwnd()));
  EXPECT_FALSE(host->CreateWidget(window->hwnd())) << "a second window for one host";
  EXPECT_TRUE(gtk_widget_get_app_paintable(toplevel));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(toplevel));
  if (rgba != nullptr) {
    EXPECT_EQ(gtk_widget_get_visual(toplevel), rgba);
  }
  win::DestroyWindow(window->hwnd());
  EXPECT_EQ(provider.closes, 1);
  testing_support::RunPending();
}

}  // namespace
