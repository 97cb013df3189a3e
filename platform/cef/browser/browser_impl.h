// A browser of the browser process: a WebKitWebView, the only child of its
// embedding window, from CreateBrowserSync until the view is destroyed.
#pragma once

#include <glib-object.h>

#include <mutex>
#include <string>

#include "platform/cef/common/cef_browser.h"
#include "platform/cef/browser/cef_client.h"

typedef struct _GVariant GVariant;
typedef struct _WebKitUserMessage WebKitUserMessage;

class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  // UI thread. Null when the parent cannot take the view.
  static CefRefPtr<BrowserImpl> Create(const CefWindowInfo& window_info,
                                       CefRefPtr<CefClient> client);
  // The open browser of a view; null for none. UI thread.
  static CefRefPtr<BrowserImpl> FromView(WebKitWebView* view);
  // Destroys every open view and lets their clients hear of it (at
  // shut-down).
  static void CloseAll();

  CefRefPtr<CefClient> client() const { return client_; }

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == identifier_;
  }
  bool IsPopup() override { return false; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  bool SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  GtkWidget* GetWindowHandle() override { return parent_; }
  WebKitWebView* GetWebView() override { return view_; }

  // The main frame's calls; any thread.
  void LoadURL(const std::string& url);
  void ExecuteJavaScript(const std::string& code, const std::string& script_url);
  std::string GetURL();

 private:
  BrowserImpl(WebKitWebView* view, GtkWidget* parent, CefRefPtr<CefClient> client);
  ~BrowserImpl() override;

  // UI thread.
  void SendNow(const std::string& name, GVariant* parameters);
  void Closed();
  void UpdateURL();

  static void OnDestroy(GtkWidget* view, gpointer self);
  static gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView* view, int reason, gpointer self);
  static void OnUriChanged(GObject* view, GParamSpec* property, gpointer self);

  WebKitWebView* view_;  // our reference, until the view is destroyed
  GtkWidget* const parent_;
  const CefRefPtr<CefClient> client_;
  const int identifier_;
  std::mutex url_lock_;
  std::string url_;

  IMPLEMENT_REFCOUNTING(BrowserImpl);
};
