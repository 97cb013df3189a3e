// The host of a web window's page: the browser's view fills the window's
// GTK toplevel and WebKit paints it there with per-pixel alpha and takes its
// input straight from GDK, so no frame is ever copied and no input is ever
// re-encoded. What stays here is the window's say over that input: every
// pointer, key and focus event is offered to the window (its message
// delegate) first, a press is hit-tested so the caption band moves the
// window and the border resizes it, and a press with Shift held is kept from
// the page until the button comes up again.
//
// The host also keeps the page's input in the order it was made. WebKit
// sends a page its keys one at a time, each once the page has had the one
// before, but its pointer events by a road of their own: a click made just
// after fast typing would reach the page before the keys typed ahead of it,
// and act on a field that has not had them yet. So once a key has gone to
// the page, the input that follows waits here until the page answers a
// question asked after that key (the page has then had it), and goes on in
// its order.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/win/window_types.h"
#include "web/browser/client_handler.h"
#include "web/browser/osr_key_messages.h"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

// The pointer messages the host offers to its window, with the Windows
// numbers and flag bits the window's handlers already speak.
namespace osr_message {
constexpr win::UINT WM_MOUSEMOVE = 0x0200;
constexpr win::UINT WM_LBUTTONDOWN = 0x0201;
constexpr win::UINT WM_LBUTTONUP = 0x0202;
constexpr win::UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr win::UINT WM_RBUTTONDOWN = 0x0204;
constexpr win::UINT WM_RBUTTONUP = 0x0205;
constexpr win::UINT WM_MBUTTONDOWN = 0x0207;
constexpr win::UINT WM_MBUTTONUP = 0x0208;
constexpr win::UINT WM_MOUSEWHEEL = 0x020A;
constexpr win::UINT WM_MOUSELEAVE = 0x02A3;
constexpr win::WPARAM MK_LBUTTON = 0x0001;
constexpr win::WPARAM MK_RBUTTON = 0x0002;
constexpr win::WPARAM MK_SHIFT = 0x0004;
constexpr win::WPARAM MK_CONTROL = 0x0008;
constexpr win::WPARAM MK_MBUTTON = 0x0010;
}  // namespace osr_message

// What a button press on the window does, by the hit-test code its point
// got. `button` counts as GDK does: 1 left, 2 middle, 3 right.
enum class PressRoute {
  kPage,        // the page gets it
  kMoveDrag,    // the window follows the pointer
  kResizeDrag,  // the window's edge or corner follows the pointer
  kNothing,     // neither: held back from the page
};
PressRoute RouteButtonPress(int hit_code, unsigned button);

// The window-message form of a button event: WM_LBUTTONDOWN and the like,
// 0 for a button that has no message.
win::UINT ButtonMessage(unsigned button, bool press);
// MK_ flags of a GDK modifier state (GdkModifierType bits).
win::WPARAM MouseKeyFlags(unsigned gdk_state);

// A press with Shift held keeps the page from seeing that press, the
// pointer moves until the next release, and that release. A press without
// Shift meanwhile is sent as usual; the next release ends the mode.
class ShiftDragFilter {
 public:
  // Whether the press goes on to the page.
  bool AdmitPress(bool shift_held);
  bool AdmitMotion() const { return !active_; }
  // Whether the release goes on to the page; ends the mode.
  bool AdmitRelease();
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

// The browser behind a host, reached through the window that made both.
class OSRBrowserProvider {
 public:
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual void CloseBrowser() = 0;
  virtual ~OSRBrowserProvider() = default;
};

class OSRWindow : public ClientHandler::RenderHandler {
 public:
  // The window the host offers its input to before acting on it.
  class OSRMessageDelegate : public virtual CefBase {
   public:
    // Sets `handled` when the message is answered; the host then does
    // nothing more with it. By default nothing is answered.
    virtual win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                                         bool* handled);
  };

  // `provider` is not owned; it outlives the host's native window.
  static CefRefPtr<OSRWindow> Create(OSRBrowserProvider* provider);

  OSRWindow(const OSRWindow&) = delete;
  OSRWindow& operator=(const OSRWindow&) = delete;

  // Makes `hwnd`'s toplevel the page's surface (RGBA visual when still
  // unrealised, app-paintable) and takes the input of whatever view is put
  // into it from now on, or is in it already. The host keeps itself alive
  // until the window ends. False when `hwnd` is not a window, or the host
  // already has one.
  bool CreateWidget(win::HWND hwnd);
  // The provider is going before the native window ends (its window
  // object is released from inside that end); the browser has been closed
  // by then.
  void ClearBrowserProvider() { browser_provider_ = nullptr; }
  // Not owned; the window clears it by ending before it goes.
  void SetMessageDelegate(OSRMessageDelegate* delegate) { message_delegate_ = delegate; }

  win::HWND hwnd() const { return hwnd_; }
  bool shift_drag_active() const { return shift_drag_.active(); }

 private:
  friend struct OSRWindowSignals;

  explicit OSRWindow(OSRBrowserProvider* provider) : browser_provider_(provider) {}
  ~OSRWindow() override = default;

  // The view's input comes to the host first.
  void TakeInputOf(GtkWidget* view);
  // A page's view shows the window through wherever the page is clear.
  static void MakeViewTransparent(GtkWidget* view);
  // True when the event is kept from the page.
  bool OnPointerEvent(GdkEvent* event);
  // A key press or release of the window, offered as its key message and
  // then, for a press that types, its character messages; kept from the
  // page when any of them is answered. A key-down that is answered types
  // nothing.
  bool OnKeyEvent(GdkEvent* event);
  // The window's focus coming or going, offered as WM_SETFOCUS or
  // WM_KILLFOCUS.
  bool OnFocusChange(GdkEvent* event);
  bool OnButtonPress(GdkEvent* event);
  // True when the event waits, a copy kept, behind a key the page has not
  // had yet (or other input waiting before it).
  bool HoldInput(GdkEvent* event);
  // A key went to the page: what follows waits until the page has had it.
  void AwaitPageAfterKey(const GdkEvent* event);
  // Whether the key is one WebKit gives back, unused by the page, for the
  // window's own key handling: it passes as it is, never held (WebKit
  // meanwhile sends its view's next key on to the window).
  bool IsKeyHandedBack(const GdkEvent* event);
  // The page has had every key given to it before question `ticket` (or
  // has been waited for long enough): the input held goes on, in order,
  // until the next key given to the page.
  void PageCaughtUp(unsigned ticket);
  void AskPage(unsigned ticket);
  void ReleaseHeldInput();
  void DropHeldInput();
  bool OnButtonRelease(GdkEvent* event);
  // The pointer in the window's client coordinates, packed as lParam.
  win::LPARAM ClientPoint(const GdkEvent* event, double x, double y, double root_x,
                          double root_y) const;
  // Runs the delegate; false (and *result untouched) when it left the
  // message alone.
  bool Offer(win::UINT message, win::WPARAM wparam, win::LPARAM lparam, win::LRESULT* result);
  // The browser closes and the self-reference goes.
  void OnDestroyed();

  OSRBrowserProvider* browser_provider_ = nullptr;
  OSRMessageDelegate* message_delegate_ = nullptr;
  win::HWND hwnd_ = nullptr;
  GtkWidget* toplevel_ = nullptr;
  ShiftDragFilter shift_drag_;
  // A press the page did not get: its release is not the page's either.
  bool press_held_back_ = false;
  HeldKeys held_keys_;
  // Input that waits for the page to have the keys given to it, oldest
  // first; copies owned here.
  std::deque<GdkEvent*> waiting_input_;
  bool awaiting_page_ = false;
  unsigned page_ticket_ = 0;
  unsigned wait_limit_source_ = 0;
  // Set while held input goes on, which must not be held again.
  bool releasing_ = false;
  // The last key presses given to the page (time, key code), newest last:
  // WebKit gives one back, unused, once the page has had it, which may be
  // after the page has answered for later ones.
  std::deque<std::pair<uint32_t, uint16_t>> given_presses_;

  IMPLEMENT_REFCOUNTING(OSRWindow);
};
