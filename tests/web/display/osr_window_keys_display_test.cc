// The page host's keyboard and focus offers on a real X server, with keys
// from the XTEST extension (xdotool) as a user's would come. A text entry
// stands for the page: what it ends up holding is what the host let
// through.
#include <gtk/gtk.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/keyboard_messages.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/virtual_keys.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_styles.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/test_windowing.h"
#include "tests/support/x_server_input.h"
#include "web/osr_window.h"

namespace {

using testing_support::RunUntil;
using testing_support::SyncWithServer;
using testing_support::Xdotool;

struct Offered {
  win::UINT message;
  win::WPARAM wparam;
  win::LPARAM lparam;
};

bool operator==(const Offered& a, const Offered& b) {
  return a.message == b.message && a.wparam == b.wparam;
}

std::ostream& operator<<(std::ostream& out, const Offered& offered) {
  return out << "{0x" << std::hex << offered.message << ", 0x" << offered.wparam << "}" << std::dec;
}

bool IsKeyOrCharacter(win::UINT message) {
  return message >= win::WM_KEYDOWN && message <= win::WM_SYSCHAR;
}

// The web window as the host sees it: it records what it is offered and
// answers one key's key-down, one character and, when asked, the focus.
class RecordingDelegate : public OSRWindow::OSRMessageDelegate {
 public:
  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override {
    offered.push_back({message, wparam, lparam});
    if ((message == win::WM_KEYDOWN && wparam == kept_key) ||
        (message == win::WM_CHAR && wparam == kept_character) ||
        (message == win::WM_SETFOCUS && keep_focus)) {
      *handled = true;
    }
    // Ends the window without answering, as a key that closes it may.
    if (message == win::WM_KEYDOWN && wparam == ending_key) win::DestroyWindow(window);
    return 0;
  }

  std::vector<Offered> KeysAndCharacters() const {
    std::vector<Offered> keys;
    for (const Offered& o : offered) {
      if (IsKeyOrCharacter(o.message)) keys.push_back(o);
    }
    return keys;
  }
  int Count(win::UINT message) const {
    int count = 0;
    for (const Offered& o : offered) count += o.message == message ? 1 : 0;
    return count;
  }

  std::vector<Offered> offered;
  win::WPARAM kept_key = 0;
  win::WPARAM kept_character = 0;
  bool keep_focus = false;
  win::WPARAM ending_key = 0;
  win::HWND window = nullptr;

 private:
  IMPLEMENT_REFCOUNTING(RecordingDelegate);
};

gboolean CountKeyPress(GtkWidget*, GdkEventKey*, gpointer data) {
  ++*static_cast<int*>(data);
  return FALSE;  // the entry goes on to take the key
}

class NoBrowser : public OSRBrowserProvider {
 public:
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void CloseBrowser() override {}
};

win::HWND MakeWindow(int x) {
  return win::CreateWindowEx(win::WS_EX_LAYERED, win::WS_POPUP, x, 40, 200, 100, nullptr,
                             win::DefWindowProc);
}

class OSRWindowKeysDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display";
    hwnd_ = MakeWindow(40);
    ASSERT_NE(hwnd_, nullptr);
    host_ = OSRWindow::Create(&provider_);
    delegate_ = new RecordingDelegate();
    ASSERT_TRUE(host_->CreateWidget(hwnd_));
    host_->SetMessageDelegate(delegate_.get());

    toplevel_ = GTK_WIDGET(win::GetGtkWindow(hwnd_));
    page_ = gtk_entry_new();
    g_signal_connect(page_, "key-press-event", G_CALLBACK(CountKeyPress), &page_presses_);
    gtk_container_add(GTK_CONTAINER(toplevel_), page_);
    gtk_widget_show(page_);
    gtk_widget_grab_focus(page_);
    win::ShowWindow(hwnd_, win::SW_SHOW);
    ASSERT_TRUE(win::SetForegroundWindow(hwnd_));
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_has_focus(page_); }, 10))
        << "the window never got the focus";
    SyncWithServer();
  }

  void TearDown() override {
    if (host_) host_->SetMessageDelegate(nullptr);
    if (other_ != nullptr) win::DestroyWindow(other_);
    if (win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::string PageText() const { return gtk_entry_get_text(GTK_ENTRY(page_)); }

  // Another window takes the focus.
  void FocusAnotherWindow() {
    other_ = MakeWindow(300);
    ASSERT_NE(other_, nullptr);
    win::ShowWindow(other_, win::SW_SHOW);
    win::SetForegroundWindow(other_);
  }

  win::HWND hwnd_ = nullptr;
  win::HWND other_ = nullptr;
  NoBrowser provider_;
  CefRefPtr<OSRWindow> host_;
  CefRefPtr<RecordingDelegate> delegate_;
  GtkWidget* toplevel_ = nullptr;
  GtkWidget* page_ = nullptr;
  int page_presses_ = 0;
};

TEST_F(OSRWindowKeysDisplayTest, TheWindowIsOfferedEachKeyFirstAndKeepsWhatItAnswers) {
  delegate_->kept_key = 'B';
  delegate_->kept_character = 'c';
  Xdotool("key a b c d");
  ASSERT_TRUE(RunUntil([&] { return delegate_->Count(win::WM_KEYUP) == 4; }, 10));
  // The answered key-down keeps its key, character included; the answered
  // character keeps its press; the others reach the page.
  EXPECT_EQ(PageText(), "ad");
  EXPECT_EQ(page_presses_, 2);
  const std::vector<Offered> expected = {
      {win::WM_KEYDOWN, 'A', 0}, {win::WM_CHAR, 'a', 0},  {win::WM_KEYUP, 'A', 0},
      {win::WM_KEYDOWN, 'B', 0}, {win::WM_KEYUP, 'B', 0}, {win::WM_KEYDOWN, 'C', 0},
      {win::WM_CHAR, 'c', 0},    {win::WM_KEYUP, 'C', 0}, {win::WM_KEYDOWN, 'D', 0},
      {win::WM_CHAR, 'd', 0},    {win::WM_KEYUP, 'D', 0},
  };
  const std::vector<Offered> keys = delegate_->KeysAndCharacters();
  EXPECT_EQ(keys, expected);
  // lParam as Windows packs it: one press, a scan code, the transition bits
  // on the release only; the character carries its press's lParam.
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(win::LOWORD(keys[0].lparam), 1);
  EXPECT_NE(win::HIWORD(keys[0].lparam) & 0xFF, 0);
  EXPECT_EQ(win::HIWORD(keys[0].lparam) & (win::KF_UP | win::KF_REPEAT | win::KF_ALTDOWN), 0u);
  EXPECT_EQ(keys[1].lparam, keys[0].lparam);
  EXPECT_EQ(static_cast<uintptr_t>(keys[2].lparam),
            static_cast<uintptr_t>(keys[0].lparam) |
                (static_cast<uintptr_t>(win::KF_UP | win::KF_REPEAT) << 16));
}

TEST_F(OSRWindowKeysDisplayTest, KeysWithAltHeldAreOfferedAsTheSystemsAndStillReachThePage) {
  Xdotool("keydown alt key x keyup alt key Right");
  ASSERT_TRUE(RunUntil([&] { return delegate_->Count(win::WM_KEYUP) == 1; }, 10))
      << testing::PrintToString(delegate_->KeysAndCharacters());
  const std::vector<Offered> expected = {
      {win::WM_SYSKEYDOWN, win::VK_MENU, 0},
      {win::WM_SYSKEYDOWN, 'X', 0},
      {win::WM_SYSCHAR, 'x', 0},
      {win::WM_SYSKEYUP, 'X', 0},
      {win::WM_SYSKEYUP, win::VK_MENU, 0},
      {win::WM_KEYDOWN, win::VK_RIGHT, 0},
      {win::WM_KEYUP, win::VK_RIGHT, 0},
  };
  const std::vector<Offered> keys = delegate_->KeysAndCharacters();
  ASSERT_EQ(keys, expected);
  EXPECT_EQ(page_presses_, 3);
  EXPECT_NE(win::HIWORD(keys[1].lparam) & win::KF_ALTDOWN, 0u);
  EXPECT_EQ(win::HIWORD(keys[5].lparam) & win::KF_ALTDOWN, 0u);
  EXPECT_NE(win::HIWORD(keys[5].lparam) & win::KF_EXTENDED, 0u) << "Right is an extended key";
}

TEST_F(OSRWindowKeysDisplayTest, TheFocusComingAndGoingIsOffered) {
  EXPECT_EQ(delegate_->Count(win::WM_SETFOCUS), 1);
  EXPECT_EQ(delegate_->Count(win::WM_KILLFOCUS), 0);
  FocusAnotherWindow();
  ASSERT_TRUE(RunUntil([&] { return delegate_->Count(win::WM_KILLFOCUS) == 1; }, 10));
  EXPECT_FALSE(gtk_widget_has_focus(page_));
  win::SetForegroundWindow(hwnd_);
  ASSERT_TRUE(RunUntil([&] { return delegate_->Count(win::WM_SETFOCUS) == 2; }, 10));
  EXPECT_TRUE(RunUntil([&] { return gtk_widget_has_focus(page_); }, 10));
}

TEST_F(OSRWindowKeysDisplayTest, AnAnsweredFocusIsKeptFromThePage) {
  FocusAnotherWindow();
  ASSERT_TRUE(RunUntil([&] { return delegate_->Count(win::WM_KILLFOCUS) == 1; }, 10));
  delegate_->keep_focus = true;
  win::SetForegroundWindow(hwnd_);
  ASSERT_TRUE(RunUntil([&] { return delegate_->Count(win::WM_SETFOCUS) == 2; }, 10));
  SyncWithServer();
  EXPECT_FALSE(gtk_widget_has_focus(page_));
}

// The window's end drops the host's own reference; with nobody else
// holding the host, the rest of the key's offers must neither outlive it
// nor reach the ended window.
TEST_F(OSRWindowKeysDisplayTest, AKeyThatEndsTheWindowIsOfferedNoFurther) {
  delegate_->window = hwnd_;
  delegate_->ending_key = win::VK_ESCAPE;
  host_ = nullptr;
  Xdotool("key Escape");
  ASSERT_TRUE(RunUntil([&] { return !win::IsWindow(hwnd_); }, 10));
  const std::vector<Offered> expected = {{win::WM_KEYDOWN, win::VK_ESCAPE, 0}};
  EXPECT_EQ(delegate_->KeysAndCharacters(), expected);
}

}  // namespace
