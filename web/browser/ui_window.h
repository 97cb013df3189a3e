// The base of every web window: a borderless toplevel whose surface is a
// page, dragged by a caption band at its top (except over the holes the
// page declares), optionally resized by a border, held to its tracking
// sizes, and run modally on request. A derived window fills in its
// settings and page-message handlers in its constructor, then calls Create
// or DoModal.
//
// Lifetime: the window procedure keeps a plain pointer to this object, so
// an owner releases a web window only after its native window has been
// destroyed (a modal window's caller when DoModal returns). Released
// earlier on the UI thread, the object ends its native window first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/window_types.h"
#include "web/browser/client_handler.h"
#include "web/browser/osr_window.h"
#include "web/browser/process_message_table.h"
#include "web/browser/window_placement.h"

class CTamblinUIWindow;

// Hands a window's page messages that the query router leaves to the
// window's handler table, and tells the window when its page's web process
// ended.
class CProcessMessageDelegate : public ClientHandler::ProcessMessageDelegate {
 public:
  explicit CProcessMessageDelegate(CTamblinUIWindow* window);

  bool OnProcessMessageReceived(CefRefPtr<ClientHandler> client, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;
  void OnRenderProcessTerminated(CefRefPtr<ClientHandler> client,
                                 CefRefPtr<CefBrowser> browser) override;

 private:
  // The window outlives its browser, and with it every message of its page.
  CTamblinUIWindow* const window_;

  IMPLEMENT_REFCOUNTING(CProcessMessageDelegate);
};

// How a window's page host reaches the window's browser: through the
// window's client.
class CTBOSRBrowserProvider : public OSRBrowserProvider {
 public:
  explicit CTBOSRBrowserProvider(CefRefPtr<ClientHandler> client);

  // The client's main browser; none without a client.
  CefRefPtr<CefBrowser> GetBrowser() override;
  // Asks the main browser to close, unless the client is closing already.
  void CloseBrowser() override;

 private:
  CefRefPtr<ClientHandler> client_;
};

class CTamblinUIWindow : public OSRWindow::OSRMessageDelegate {
 public:
  CTamblinUIWindow();
  CTamblinUIWindow(const CTamblinUIWindow&) = delete;
  CTamblinUIWindow& operator=(const CTamblinUIWindow&) = delete;
  ~CTamblinUIWindow() override;

  // Creates the native window (hidden) with `rect` in screen pixels,
  // centred over `parent` (or the desktop), and its browser on `url`, then
  // runs OnCreated. False, and OnCreated not run, when the native window
  // could not be made; a browser that cannot be made leaves an empty
  // window (logged), since the window's owner still expects one.
  bool Create(const win::RECT& rect, const std::string& url, win::HWND parent, win::DWORD style,
              win::DWORD ex_style);

  // Creates, shows and runs the window in a loop of its own until it is
  // destroyed; the owner (the active window when `parent` is null) is
  // disabled meanwhile, then enabled and activated again if it still
  // exists. Returns what the window stored in its modal result (0 unless
  // it stored something).
  int32_t DoModal(const win::RECT& rect, const std::string& url, win::HWND parent, win::DWORD style,
                  win::DWORD ex_style);

  // The base's answer to the window's messages (those of the native window
  // and the pointer input its page host offers first). An override calls
  // this first and returns its result unchanged when `handled` comes back
  // true.
  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override;

  // The client of the window's browser; null before Create.
  CefRefPtr<ClientHandler> GetClientHandler() { return client_handler_; }

  // Adds a page-message handler; the first registration of a name stays.
  void RegisterHandler(const std::string& name, ProcessMessageHandler handler);
  // The same with a member function of the window itself (of its derived
  // class), called on this window.
  template <typename Window>
  void RegisterHandler(const std::string& name,
                       void (Window::*handler)(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                               CefRefPtr<CefProcessMessage> message)) {
    Window* window = static_cast<Window*>(this);
    RegisterHandler(name, [window, handler](CefRefPtr<CefBrowser> browser, CefProcessId source,
                                            CefRefPtr<CefProcessMessage> message) {
      (window->*handler)(std::move(browser), source, std::move(message));
    });
  }
  const ProcessMessageTable& message_table() const { return message_table_; }
  // Runs the handler registered for the message's name; false when none.
  bool DispatchProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId source,
                              CefRefPtr<CefProcessMessage> message);
  // From the window's client: the page's web process ended, and the page is
  // loading again. Nothing by default.
  virtual void OnPageProcessEnded() {}

  // Centres over `reference`, or over the owner (the desktop when there is
  // none) when it is null. The size does not change.
  void CenterWindow(win::HWND reference);
  bool ShowWindow(int command);

  // Stores the result and destroys the window, when it runs modally.
  void EndModal(int32_t result);

  void SetMinTrackSize(int32_t width, int32_t height);
  void SetMaxTrackSize(int32_t width, int32_t height);

  win::HWND hwnd() const { return hwnd_; }
  const std::string& page_url() const { return page_url_; }
  const std::vector<win::RECT>& caption_holes() const { return caption_holes_; }
  const TrackSizes& track_sizes() const { return track_sizes_; }
  bool is_modal() const { return is_modal_; }

 protected:
  // Once, at the end of Create, before DoModal shows the window.
  virtual void OnCreated() {}
  // From the window's WM_DESTROY.
  virtual void OnDestroyed() {}

  void set_caption_drag(bool drag) { caption_drag_ = drag; }
  void set_caption_height(uint32_t height) { caption_height_ = height; }
  void set_resizable(bool resizable) { resizable_ = resizable; }
  void set_modal_result(int32_t result) { modal_result_ = result; }
  // The page sends secrets: its HTTP queries reach https addresses alone.
  void set_https_only_queries(bool https_only) { https_only_queries_ = https_only; }

 private:
  // The page declares its caption holes; each message replaces the set.
  void OnRegTitleWidgetRects(CefRefPtr<CefBrowser> browser, CefProcessId source,
                             CefRefPtr<CefProcessMessage> message);
  win::LRESULT HitTest(win::UINT message, win::WPARAM wparam, win::LPARAM lparam);
  win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wparam,
                          win::LPARAM lparam);

  // Creates the window's client, page host and browser.
  void CreateBrowser(win::HWND parent);

  win::HWND hwnd_ = nullptr;
  std::string page_url_;
  CefRefPtr<ClientHandler> client_handler_;
  std::unique_ptr<OSRBrowserProvider> browser_provider_;
  CefRefPtr<OSRWindow> osr_window_;
  ProcessMessageTable message_table_;
  std::vector<win::RECT> caption_holes_;
  bool caption_drag_ = false;
  bool resizable_ = false;
  TrackSizes track_sizes_;
  uint32_t caption_height_ = 30;
  int32_t modal_result_ = 0;
  bool https_only_queries_ = false;
  bool is_modal_ = false;

  IMPLEMENT_REFCOUNTING(CTamblinUIWindow);
};
