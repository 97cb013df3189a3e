#include "web/browser/osr_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/base/logging.h"
#include "platform/win/keyboard_messages.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_drag.h"
#include "platform/win/window_messages.h"

namespace {

constexpr int kWheelDelta = 120;
// How long input waits behind a key for a page that does not answer (a
// script that runs on and on, a web process gone): then it goes on as it
// would have without the wait. Nothing is ever dropped.
constexpr unsigned kPageAnswerLimitMs = 2000;
// Key presses given to a page that WebKit may still give back.
constexpr size_t kGivenPressesKept = 32;

// The input whose order with the keys the page sees: keys, buttons and the
// pointer's moves. The wheel is left alone (WebKit gives back a turn the
// page did not use, as it does a key, and nothing typed changes a
// scroll), and so are crossings, which GTK tracks as they come.
bool IsOrderedInput(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
      return true;
    default:
      return false;
  }
}

bool IsResizeCode(int hit_code) {
  return hit_code >= win::HTLEFT && hit_code <= win::HTBOTTOMRIGHT;
}

win::LPARAM PackPoint(int x, int y) {
  return win::MAKELPARAM(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

}  // namespace

PressRoute RouteButtonPress(int hit_code, unsigned button) {
  if (hit_code == win::HTCLIENT) return PressRoute::kPage;
  // Only the left button moves or sizes a window; any other press outside
  // the page is nobody's.
  if (button != 1) return PressRoute::kNothing;
  if (hit_code == win::HTCAPTION) return PressRoute::kMoveDrag;
  if (IsResizeCode(hit_code)) return PressRoute::kResizeDrag;
  return PressRoute::kNothing;
}

win::UINT ButtonMessage(unsigned button, bool press) {
  using namespace osr_message;
  switch (button) {
    case 1:
      return press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case 2:
      return press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    case 3:
      return press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    default:
      return 0;
  }
}

win::WPARAM MouseKeyFlags(unsigned gdk_state) {
  using namespace osr_message;
  win::WPARAM flags = 0;
  if (gdk_state & GDK_BUTTON1_MASK) flags |= MK_LBUTTON;
  if (gdk_state & GDK_BUTTON2_MASK) flags |= MK_MBUTTON;
  if (gdk_state & GDK_BUTTON3_MASK) flags |= MK_RBUTTON;
  if (gdk_state & GDK_SHIFT_MASK) flags |= MK_SHIFT;
  if (gdk_state & GDK_CONTROL_MASK) flags |= MK_CONTROL;
  return flags;
}

bool ShiftDragFilter::AdmitPress(bool shift_held) {
  if (!shift_held) return true;
  active_ = true;
  return false;
}

bool ShiftDragFilter::AdmitRelease() {
  if (!active_) return true;
  active_ = false;
  return false;
}

win::LRESULT OSRWindow::OSRMessageDelegate::OnWindowMessage(win::UINT, win::WPARAM, win::LPARAM,
                                                            bool*) {
  return 0;
}

// The GTK signal handlers, as plain functions with the host as user data.
struct OSRWindowSignals {
  // A question to the page after a key, or the limit of the wait for it.
  struct PageQuestion {
    CefRefPtr<OSRWindow> host;
    unsigned ticket;
  };
  // The view's events come here before the view sees them; the toplevel's
  // own only when they are not a view's bubbling up.
  //
  // A window may end while it is offered an event (a key that closes it),
  // dropping the host's last reference: the host stays until the event is
  // done.
  static gboolean OnViewEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    CefRefPtr<OSRWindow> host(static_cast<OSRWindow*>(data));
    // Keys reach the view from the toplevel, where they were ordered
    // already (and those WebKit gives back pass it again on their way).
    if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) return FALSE;
    if (host->HoldInput(event)) return TRUE;
    return host->OnPointerEvent(event) ? TRUE : FALSE;
  }
  // Keys and focus come to the toplevel alone, which hands keys on to the
  // view that has the focus: they are offered here, once.
  static gboolean OnToplevelEvent(GtkWidget* widget, GdkEvent* event, gpointer data) {
    if (gtk_get_event_widget(event) != widget) return FALSE;
    CefRefPtr<OSRWindow> host(static_cast<OSRWindow*>(data));
    switch (event->type) {
      case GDK_KEY_PRESS:
      case GDK_KEY_RELEASE:
        if (host->IsKeyHandedBack(event)) return FALSE;
        if (host->HoldInput(event)) return TRUE;
        if (host->OnKeyEvent(event)) return TRUE;
        host->AwaitPageAfterKey(event);
        return FALSE;
      case GDK_FOCUS_CHANGE:
        return host->OnFocusChange(event) ? TRUE : FALSE;
      default:
        if (host->HoldInput(event)) return TRUE;
        return host->OnPointerEvent(event) ? TRUE : FALSE;
    }
  }
  // The page's answer to a question asked after a key.
  static void OnPageAnswered(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PageQuestion> question(static_cast<PageQuestion*>(data));
    if (JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
      g_object_unref(value);
    }
    question->host->PageCaughtUp(question->ticket);
  }
  static gboolean OnPageAnswerLimit(gpointer data) {
    auto* question = static_cast<PageQuestion*>(data);
    question->host->wait_limit_source_ = 0;
    question->host->PageCaughtUp(question->ticket);
    return G_SOURCE_REMOVE;
  }
  // Asked once the key's own handling is over, WebKit's sending of it
  // to the page included.
  static gboolean OnKeyHandled(gpointer data) {
    auto* question = static_cast<PageQuestion*>(data);
    question->host->AskPage(question->ticket);
    return G_SOURCE_REMOVE;
  }
  static void FreeQuestion(gpointer data) { delete static_cast<PageQuestion*>(data); }

  static void OnChildAdded(GtkContainer*, GtkWidget* child, gpointer data) {
    static_cast<OSRWindow*>(data)->TakeInputOf(child);
  }
  static void OnChildRemoved(GtkContainer*, GtkWidget* child, gpointer data) {
    g_signal_handlers_disconnect_by_data(child, data);
  }
  static void OnToplevelDestroyed(GtkWidget*, gpointer data) {
    static_cast<OSRWindow*>(data)->OnDestroyed();
  }
};

CefRefPtr<OSRWindow> OSRWindow::Create(OSRBrowserProvider* provider) {
  return CefRefPtr<OSRWindow>(new OSRWindow(provider));
}

bool OSRWindow::CreateWidget(win::HWND hwnd) {
  if (toplevel_ != nullptr) return false;
  GtkWindow* window = win::GetGtkWindow(hwnd);
  if (window == nullptr) return false;
  GtkWidget* widget = GTK_WIDGET(window);
  if (!gtk_widget_get_realized(widget)) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
    if (visual != nullptr) gtk_widget_set_visual(widget, visual);
  } else if (gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)) != nullptr &&
             gtk_widget_get_visual(widget) !=
                 gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
    // The visual cannot change once the window exists on the server; the
    // page then shows over black where it is clear.
    LOG(WARNING) << "web window realised without an alpha visual";
  }
  gtk_widget_set_app_paintable(widget, TRUE);
  hwnd_ = hwnd;
  toplevel_ = widget;
  gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                    GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(widget, "event", G_CALLBACK(OSRWindowSignals::OnToplevelEvent), this);
  g_signal_connect(widget, "add", G_CALLBACK(OSRWindowSignals::OnChildAdded), this);
  g_signal_connect(widget, "remove", G_CALLBACK(OSRWindowSignals::OnChildRemoved), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(OSRWindowSignals::OnToplevelDestroyed), this);
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) TakeInputOf(child);
  // The window's signals point at this object until the window ends.
  AddRef();
  return true;
}

void OSRWindow::TakeInputOf(GtkWidget* view) {
  MakeViewTransparent(view);
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                  GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
  g_signal_connect(view, "event", G_CALLBACK(OSRWindowSignals::OnViewEvent), this);
}

void OSRWindow::MakeViewTransparent(GtkWidget* view) {
  if (!WEBKIT_IS_WEB_VIEW(view)) return;
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
}

bool OSRWindow::Offer(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                      win::LRESULT* result) {
  if (message_delegate_ == nullptr) return false;
  bool handled = false;
  const win::LRESULT answer = message_delegate_->OnWindowMessage(message, wparam, lparam, &handled);
  if (!handled) return false;
  *result = answer;
  return true;
}

win::LPARAM OSRWindow::ClientPoint(const GdkEvent* event, double x, double y, double root_x,
                                   double root_y) const {
  // Walked up from the event's own window: no round trip to the server for
  // every pointer move.
  GdkWindow* top = gtk_widget_get_window(toplevel_);
  GdkWindow* window = event->any.window;
  while (window != nullptr && window != top) {
    gdk_window_coords_to_parent(window, x, y, &x, &y);
    window = gdk_window_get_parent(window);
  }
  if (window == nullptr) {
    int origin_x = 0, origin_y = 0;
    if (top != nullptr) gdk_window_get_origin(top, &origin_x, &origin_y);
    x = root_x - origin_x;
    y = root_y - origin_y;
  }
  return PackPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

bool OSRWindow::OnPointerEvent(GdkEvent* event) {
  win::LRESULT ignored = 0;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      return OnButtonPress(event);
    case GDK_BUTTON_RELEASE:
      return OnButtonRelease(event);
    case GDK_MOTION_NOTIFY: {
      const GdkEventMotion& motion = event->motion;
      if (Offer(osr_message::WM_MOUSEMOVE, MouseKeyFlags(motion.state),
                ClientPoint(event, motion.x, motion.y, motion.x_root, motion.y_root), &ignored)) {
        return true;
      }
      return !shift_drag_.AdmitMotion();
    }
    case GDK_SCROLL: {
      const GdkEventScroll& scroll = event->scroll;
      int delta = 0;
      if (scroll.direction == GDK_SCROLL_UP) delta = kWheelDelta;
      if (scroll.direction == GDK_SCROLL_DOWN) delta = -kWheelDelta;
      if (scroll.direction == GDK_SCROLL_SMOOTH) {
        delta = static_cast<int>(std::lround(-scroll.delta_y * kWheelDelta));
      }
      const win::WPARAM wparam = win::MAKEWPARAM(static_cast<uint32_t>(MouseKeyFlags(scroll.state)),
                                                 static_cast<uint32_t>(delta));
      return Offer(osr_message::WM_MOUSEWHEEL, wparam,
                   PackPoint(static_cast<int>(scroll.x_root), static_cast<int>(scroll.y_root)),
                   &ignored);
    }
    case GDK_LEAVE_NOTIFY: {
      const GdkEventCrossing& crossing = event->crossing;
      // Only the pointer leaving the whole window, not moving into the view.
      if (crossing.window != gtk_widget_get_window(toplevel_) ||
          crossing.detail == GDK_NOTIFY_INFERIOR) {
        return false;
      }
      return Offer(osr_message::WM_MOUSELEAVE, 0, 0, &ignored);
    }
    default:
      return false;
  }
}

bool OSRWindow::OnButtonPress(GdkEvent* event) {
  const GdkEventButton& press = event->button;
  win::LRESULT result = win::HTCLIENT;
  const win::LPARAM screen_point =
      PackPoint(static_cast<int>(press.x_root), static_cast<int>(press.y_root));
  if (!Offer(win::WM_NCHITTEST, 0, screen_point, &result)) result = win::HTCLIENT;
  const int hit_code = static_cast<int>(result);
  const PressRoute route = RouteButtonPress(hit_code, press.button);

  if (event->type != GDK_BUTTON_PRESS) {
    // The second and third presses GDK reports after a plain one: outside
    // the page a double click is offered (the window keeps the band from
    // maximising) and goes no further.
    if (route == PressRoute::kPage) return press_held_back_;
    if (event->type == GDK_2BUTTON_PRESS && press.button == 1) {
      Offer(win::WM_NCLBUTTONDBLCLK, static_cast<win::WPARAM>(hit_code), screen_point, &result);
    }
    return true;
  }

  switch (route) {
    case PressRoute::kMoveDrag:
      press_held_back_ = true;
      win::BeginMoveDrag(hwnd_, static_cast<int>(press.button), static_cast<int>(press.x_root),
                         static_cast<int>(press.y_root), press.time);
      return true;
    case PressRoute::kResizeDrag:
      press_held_back_ = true;
      win::BeginResizeDrag(hwnd_, hit_code, static_cast<int>(press.button),
                           static_cast<int>(press.x_root), static_cast<int>(press.y_root),
                           press.time);
      return true;
    case PressRoute::kNothing:
      press_held_back_ = true;
      return true;
    case PressRoute::kPage:
      break;
  }

  const win::UINT message = ButtonMessage(press.button, true);
  win::LRESULT ignored = 0;
  const win::LPARAM point = ClientPoint(event, press.x, press.y, press.x_root, press.y_root);
  if (message != 0 && Offer(message, MouseKeyFlags(press.state), point, &ignored)) {
    press_held_back_ = true;
    return true;
  }
  // The second press of a Shift double click is held back with the first.
  const bool shift_held = (press.state & GDK_SHIFT_MASK) != 0;
  press_held_back_ = !shift_drag_.AdmitPress(shift_held);
  return press_held_back_;
}

bool OSRWindow::OnButtonRelease(GdkEvent* event) {
  const GdkEventButton& release = event->button;
  const bool held_back = press_held_back_;
  press_held_back_ = false;
  const win::UINT message = ButtonMessage(release.button, false);
  win::LRESULT ignored = 0;
  const win::LPARAM point =
      ClientPoint(event, release.x, release.y, release.x_root, release.y_root);
  const bool answered =
      message != 0 && Offer(message, MouseKeyFlags(release.state), point, &ignored);
  const bool admitted = shift_drag_.AdmitRelease();
  return answered || held_back || !admitted;
}

bool OSRWindow::OnKeyEvent(GdkEvent* event) {
  const GdkEventKey& key = event->key;
  KeyStroke stroke;
  stroke.press = event->type == GDK_KEY_PRESS;
  stroke.keyval = key.keyval;
  stroke.keycode = key.hardware_keycode;
  stroke.state = key.state;
  // Kept up to date whether or not the key is offered, so that a repeat is
  // told from a first press whatever the window answered before.
  if (stroke.press) {
    stroke.repeat = held_keys_.Press(stroke.keycode);
  } else {
    held_keys_.Release(stroke.keycode);
  }
  const KeyMessages messages = KeyMessagesOf(stroke);
  if (messages.key_message == 0) return false;
  win::LRESULT ignored = 0;
  if (Offer(messages.key_message, messages.virtual_key, messages.lparam, &ignored)) return true;
  bool kept = false;
  // Every unit is offered, as Windows posts each; an answer to any of them
  // keeps the press from the page.
  for (const char16_t unit : messages.characters) {
    if (Offer(messages.char_message, unit, messages.lparam, &ignored)) kept = true;
  }
  return kept;
}

bool OSRWindow::OnFocusChange(GdkEvent* event) {
  const bool in = event->focus_change.in != 0;
  if (!in) held_keys_.Clear();
  win::LRESULT ignored = 0;
  return Offer(in ? win::WM_SETFOCUS : win::WM_KILLFOCUS, 0, 0, &ignored);
}

bool OSRWindow::IsKeyHandedBack(const GdkEvent* event) {
  if (event->type != GDK_KEY_PRESS) return false;
  // A key press of the same time and key as one given is that one: a
  // repeat or a new press comes later.
  const auto given = std::find(given_presses_.begin(), given_presses_.end(),
                               std::make_pair(event->key.time, event->key.hardware_keycode));
  if (given == given_presses_.end()) return false;
  given_presses_.erase(given);
  return true;
}

bool OSRWindow::HoldInput(GdkEvent* event) {
  if (releasing_ || toplevel_ == nullptr || !IsOrderedInput(event->type)) return false;
  if (!awaiting_page_ && waiting_input_.empty()) return false;
  // Of moves in a row only the last matters.
  if (event->type == GDK_MOTION_NOTIFY && !waiting_input_.empty() &&
      waiting_input_.back()->type == GDK_MOTION_NOTIFY) {
    gdk_event_free(waiting_input_.back());
    waiting_input_.back() = gdk_event_copy(event);
    return true;
  }
  waiting_input_.push_back(gdk_event_copy(event));
  return true;
}

void OSRWindow::AwaitPageAfterKey(const GdkEvent* event) {
  if (toplevel_ == nullptr) return;
  if (event->type == GDK_KEY_PRESS) {
    given_presses_.emplace_back(event->key.time, event->key.hardware_keycode);
    if (given_presses_.size() > kGivenPressesKept) given_presses_.pop_front();
  }
  awaiting_page_ = true;
  const unsigned ticket = ++page_ticket_;
  if (wait_limit_source_ != 0) g_source_remove(wait_limit_source_);
  wait_limit_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPageAnswerLimitMs, OSRWindowSignals::OnPageAnswerLimit,
      new OSRWindowSignals::PageQuestion{this, ticket}, OSRWindowSignals::FreeQuestion);
  g_idle_add_full(G_PRIORITY_HIGH, OSRWindowSignals::OnKeyHandled,
                  new OSRWindowSignals::PageQuestion{this, ticket}, OSRWindowSignals::FreeQuestion);
}

void OSRWindow::AskPage(unsigned ticket) {
  if (ticket != page_ticket_ || !awaiting_page_) return;
  GtkWidget* child = toplevel_ != nullptr ? gtk_bin_get_child(GTK_BIN(toplevel_)) : nullptr;
  if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) {
    PageCaughtUp(ticket);
    return;
  }
  // The question travels to the page behind the key, and its answer comes
  // once the page has handled what came before it.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(child), "0", -1, nullptr, nullptr, nullptr,
                                      OSRWindowSignals::OnPageAnswered,
                                      new OSRWindowSignals::PageQuestion{this, ticket});
}

void OSRWindow::PageCaughtUp(unsigned ticket) {
  if (ticket != page_ticket_ || !awaiting_page_) return;
  awaiting_page_ = false;
  if (wait_limit_source_ != 0) {
    g_source_remove(wait_limit_source_);
    wait_limit_source_ = 0;
  }
  ReleaseHeldInput();
}

void OSRWindow::ReleaseHeldInput() {
  if (releasing_) return;
  // A key among them may end the window.
  CefRefPtr<OSRWindow> keep(this);
  while (!awaiting_page_ && !waiting_input_.empty() && toplevel_ != nullptr) {
    GdkEvent* event = waiting_input_.front();
    waiting_input_.pop_front();
    releasing_ = true;
    gtk_main_do_event(event);
    releasing_ = false;
    gdk_event_free(event);
  }
}

void OSRWindow::DropHeldInput() {
  for (GdkEvent* event : waiting_input_) gdk_event_free(event);
  waiting_input_.clear();
  awaiting_page_ = false;
  ++page_ticket_;
  if (wait_limit_source_ != 0) {
    g_source_remove(wait_limit_source_);
    wait_limit_source_ = 0;
  }
}

void OSRWindow::OnDestroyed() {
  if (toplevel_ == nullptr) return;
  DropHeldInput();
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(toplevel_))) {
    g_signal_handlers_disconnect_by_data(child, this);
  }
  g_signal_handlers_disconnect_by_data(toplevel_, this);
  toplevel_ = nullptr;
  hwnd_ = nullptr;
  message_delegate_ = nullptr;
  if (browser_provider_ != nullptr) browser_provider_->CloseBrowser();
  Release();
}
