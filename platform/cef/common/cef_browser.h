// A browser: one page in one view, seen from the browser process (over a
// WebKitWebView) or from the page's web process (over a WebKitWebPage). Its
// identifier is WebKit's page identifier, the same number in both.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_process_message.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

class CefBrowser;
class CefClient;

// The main frame. The browser side answers everything, from any thread (a
// call made off the UI thread is handed to the UI loop, and dropped there
// when the browser has closed meanwhile); the web-process side only IsMain
// and GetURL (the address of the frame's document).
class CefFrame : public virtual CefBase {
 public:
  virtual bool IsMain() = 0;
  // The URL as loaded: a custom standard scheme's URL is canonicalised first
  // ("tbres:///zip/x" loads as "tbres://zip/x").
  virtual void LoadURL(const std::string& url) = 0;
  // Runs `code` in the page's main world; `script_url` names it in the
  // page's error reports. Fire and forget.
  virtual void ExecuteJavaScript(const std::string& code, const std::string& script_url,
                                 int start_line) = 0;
  // The page's current URL; empty once the browser is closed.
  virtual std::string GetURL() = 0;
};

// Where the browser's view lives: an embedding window (a GtkWindow, or any
// GtkBin) whose only child the view becomes. WebKit paints into it directly,
// so the "windowless" flag chooses nothing.
struct CefWindowInfo {
  GtkWidget* parent_window = nullptr;
  bool window_rendering_disabled = false;
  // A transparent page background, for per-pixel-alpha windows.
  bool transparent_painting = false;
};

enum cef_state_t {
  STATE_DEFAULT = 0,
  STATE_ENABLED,
  STATE_DISABLED,
};

// Local storage is on for every page (pages keep their state there); the
// other two have no WebKit counterpart any more.
struct CefBrowserSettings {
  cef_state_t local_storage = STATE_DEFAULT;
  cef_state_t databases = STATE_DEFAULT;
  cef_state_t application_cache = STATE_DEFAULT;
};

// The browser-process side of a browser. WebKit may only be called on the
// UI thread; so may everything here.
class CefBrowserHost : public virtual CefBase {
 public:
  // Creates the view inside window_info.parent_window, calls the client's
  // OnAfterCreated, starts loading `url` (when not empty) and returns the
  // browser. Null off the UI thread, before CefInitialize, without a parent
  // or when the parent already holds a child.
  static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& window_info,
                                                 CefRefPtr<CefClient> client,
                                                 const std::string& url,
                                                 const CefBrowserSettings& settings);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Asks the client's DoClose; unless it takes the close over (true), the
  // view is destroyed now. Either way, once the view is gone the client's
  // OnBeforeClose follows from the UI loop.
  virtual void CloseBrowser(bool force_close) = 0;
  // The embedding window.
  virtual GtkWidget* GetWindowHandle() = 0;
  // The view, for the WebKit calls the system makes itself; null once
  // closed.
  virtual WebKitWebView* GetWebView() = 0;
};

class CefBrowser : public virtual CefBase {
 public:
  // Null on the web-process side.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  // Never: windows a page asks for are refused.
  virtual bool IsPopup() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  // To the page (from the browser process, PID_RENDERER) or to the view
  // (from the page, PID_BROWSER). From any thread on the browser side: a
  // message sent off the UI thread is copied and sent from the UI loop, or
  // dropped there when the browser has closed meanwhile. False for an empty
  // name, the wrong target, a closed browser, or arguments nested deeper
  // than the wire form allows.
  virtual bool SendProcessMessage(CefProcessId target_process,
                                  CefRefPtr<CefProcessMessage> message) = 0;
};
