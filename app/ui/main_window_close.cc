// The main window's closing: the window manager's close and the menus' quit
// handed to the page, which alone knows how to ask the player, and acted on
// here when the page does not take them up in time (a script that hangs, a
// web process stopped or gone). Also what the page is told it may offer.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "platform/cef/common/cef_values.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/notification_icon.h"
#include "platform/win/ui/screen_info.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/window_timers.h"

namespace {

// The page runs what it was handed only until this long after it was sent;
// later, the window has acted by itself or is about to, and the page must
// not ask a second time. The window waits a little longer than this, so
// that a page that ran it in time has its answer home before the window
// gives up on it.
constexpr int kPageDeadlineMs = 800;
static_assert(kPageDeadlineMs < CDuzeVuDuzazMainWindow::kPageAnswerWaitMs,
              "the page's answer needs time to come back");

// The page's close button, pressed as the player would press it. While one
// of the page's own dialogs is up the page is asking already. "taken" when
// the page has the close in hand.
std::string PressCloseButtonScript(long long deadline_ms) {
  return "(function (deadline) {"
         "  if (Date.now() > deadline) return 'late';"
         "  const page = window.MainPage;"
         "  if (page && page.isDialogOpen && page.isDialogOpen()) return 'taken';"
         "  const button = document.getElementById('btn-close');"
         "  if (!button) return 'no page';"
         "  button.click();"
         "  return 'taken';"
         "})(" +
         std::to_string(deadline_ms) + ");";
}

// The menu's quit travels as a notice; this only tells whether the page
// still runs its scripts to read it.
std::string PageRunsScript(long long deadline_ms) {
  return "(function (deadline) {"
         "  return Date.now() > deadline ? 'late' : 'taken';"
         "})(" +
         std::to_string(deadline_ms) + ");";
}

// An evaluation on its way. The window's handler of the answer is its
// own: the window names it when it asks.
struct PendingAsk {
  CefRefPtr<CDuzeVuDuzazMainWindow> window;
  int serial;
  void (CDuzeVuDuzazMainWindow::*answered)(int serial, bool taken);
};

// The close dialog's words, the page's and the native question's alike.
constexpr char kCloseTitle[] = "关闭风暴坦布";
constexpr char kCancel[] = "取消";
constexpr char kToTray[] = "最小化到托盘";
constexpr char kMinimise[] = "最小化";
constexpr char kExit[] = "退出";

WebKitWebView* ViewOf(const CefRefPtr<CefBrowser>& browser) {
  return browser && browser->GetHost() ? browser->GetHost()->GetWebView() : nullptr;
}

}  // namespace

void CDuzeVuDuzazMainWindow::OnCloseRequest() {
  if (exiting_ || !main_page_loaded_ || ViewOf(GetPageBrowser()) == nullptr) {
    // Nobody to ask: closing ends the program, as it always did.
    Quit();
    return;
  }
  if (close_question_.open()) {
    // Asked already: the question comes to the front.
    CloseNatively();
    return;
  }
  AskPage(PageAsk::kClose);
}

void CDuzeVuDuzazMainWindow::AskPage(PageAsk what) {
  WebKitWebView* view = ViewOf(GetPageBrowser());
  // Without a page there is nothing whose silence could be waited for.
  if (view == nullptr) return;
  page_ask_ = what;
  const int serial = ++page_ask_serial_;
  const long long deadline = g_get_real_time() / 1000 + kPageDeadlineMs;
  const std::string script =
      what == PageAsk::kClose ? PressCloseButtonScript(deadline) : PageRunsScript(deadline);
  win::SetTimer(hwnd(), kPageAnswerTimerId, kPageAnswerWaitMs);
  // WebKit answers every evaluation, with an error when the page went.
  auto* pending = new PendingAsk{this, serial, &CDuzeVuDuzazMainWindow::OnPageAnswered};
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        PendingAsk* ask = static_cast<PendingAsk*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        bool taken = false;
        if (value != nullptr) {
          if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            taken = text != nullptr && std::string(text) == "taken";
            g_free(text);
          }
          g_object_unref(value);
        }
        ((*ask->window).*(ask->answered))(ask->serial, taken);
        delete ask;
      },
      pending);
}

void CDuzeVuDuzazMainWindow::OnPageAnswered(int serial, bool taken) {
  if (serial != page_ask_serial_ || page_ask_ == PageAsk::kNone) return;
  if (!taken) {
    OnPageSilent();
    return;
  }
  page_ask_ = PageAsk::kNone;
  if (win::IsWindow(hwnd())) win::KillTimer(hwnd(), kPageAnswerTimerId);
}

void CDuzeVuDuzazMainWindow::OnPageSilent() {
  const PageAsk what = page_ask_;
  page_ask_ = PageAsk::kNone;
  if (win::IsWindow(hwnd())) win::KillTimer(hwnd(), kPageAnswerTimerId);
  if (exiting_) return;
  if (what == PageAsk::kClose) {
    CloseNatively();
  } else if (what == PageAsk::kQuit) {
    // The player chose to quit in the menu; the page would only have
    // confirmed it.
    Quit();
  }
}

void CDuzeVuDuzazMainWindow::CloseNatively() {
  std::string choice = "exit_with_notice";
  if (settings_) settings_->GetMainWndClose(&choice);
  const WindowChoices can = CurrentWindowChoices();
  if (choice == "exit") {
    Quit();
    return;
  }
  if (choice == "min_to_tray" && can.tray) {
    MinimizeWindowToTray(hwnd(), true);
    return;
  }
  // The page's own close dialog, with what works on this desktop.
  std::vector<std::string> buttons{kCancel};
  if (can.tray) {
    buttons.push_back(kToTray);
  } else if (can.minimise) {
    buttons.push_back(kMinimise);
  }
  buttons.push_back(kExit);
  const std::string text = can.tray       ? "要退出风暴坦布，还是最小化到托盘？"
                           : can.minimise ? "要退出风暴坦布，还是最小化窗口？"
                                          : "要退出风暴坦布吗？";
  std::string detail = "窗口中的页面没有响应。";
  if (!can.tray) detail += "\n此桌面没有托盘图标，无法最小化到托盘。";
  const bool tray = can.tray;
  const bool minimise = !can.tray && can.minimise;
  close_question_.Ask(hwnd(), kCloseTitle, text, detail, buttons,
                      static_cast<int>(buttons.size()) - 1,
                      [self = CefRefPtr<CDuzeVuDuzazMainWindow>(this), tray, minimise](int button) {
                        self->OnCloseQuestionAnswered(button, tray, minimise);
                      });
}

void CDuzeVuDuzazMainWindow::OnCloseQuestionAnswered(int button, bool tray, bool minimise) {
  if (exiting_ || button <= 0) return;
  const bool middle = tray || minimise;
  if (middle && button == 1) {
    if (tray) {
      MinimizeWindowToTray(hwnd(), true);
    } else {
      ShowWindow(win::SW_MINIMIZE);
    }
    return;
  }
  Quit();
}

CDuzeVuDuzazMainWindow::WindowChoices CDuzeVuDuzazMainWindow::CurrentWindowChoices() const {
  WindowChoices can;
  // Before the icon is added (it is, as the splash ends, before the window
  // shows) the page is told what the icon will find, so that the caption
  // it is first shown with stays.
  can.tray = tray_icon_ ? tray_icon_->Reachable()
                        : win::NotificationAreaHost() != win::NotificationIcon::Host::kNone;
  can.minimise = win::WindowManagerRunning();
  return can;
}

void CDuzeVuDuzazMainWindow::SendWindowChoices(bool always) {
  const WindowChoices can = CurrentWindowChoices();
  if (!always && window_choices_sent_ && can == last_window_choices_) return;
  if (window_choices_sent_ && last_window_choices_.tray && !can.tray && !exiting_ &&
      win::IsWindow(hwnd()) && !win::IsWindowVisible(hwnd())) {
    // Hidden to a notification area that went away: nothing would bring it
    // back from there.
    MinimizeWindowToTray(hwnd(), false);
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.window_choices");
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetBool(0, can.tray);
  arguments->SetBool(1, can.minimise);
  if (!SendToPage(GetPageBrowser(), message)) return;
  window_choices_sent_ = true;
  last_window_choices_ = can;
}
