// Pages in real WebKit views, for the tests that need a display: the
// embedding layer is started once per test binary, with the web-process
// module of this build, and pages come from a scheme callback of the
// test's own ("tbres://zip/<name>").
#pragma once

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/path_service.h"
#include "tests/support/main_loop_wait.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/cef/browser/cef_client.h"
#include "platform/cef/browser/cef_message_router.h"
#include "platform/cef/browser/cef_scheme.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_url.h"
#include "program/client_app_browser.h"
#include "web/pak/page_resource.h"

namespace web_test {

// Serves the pages a test puts in, else the members of resources.pak in the
// program folder (as the client does), and remembers what was asked for.
// Used on the IO thread.
class PageServer : public CefSchemeHandlerFactory {
 public:
  void Put(const std::string& path, const std::string& html,
           const std::string& mime_type = "text/html") {
    std::lock_guard<std::mutex> hold(lock_);
    pages_[path] = {html, mime_type};
  }
  std::vector<std::string> Requested() {
    std::lock_guard<std::mutex> hold(lock_);
    return requested_;
  }

  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> /*browser*/,
                                       CefRefPtr<CefFrame> /*frame*/,
                                       const std::string& /*scheme_name*/,
                                       CefRefPtr<CefRequest> request) override {
    std::lock_guard<std::mutex> hold(lock_);
    requested_.push_back(request->GetURL());
    // The callback parses the URL itself, as the client's does.
    CefURLParts parts;
    if (!CefParseURL(request->GetURL(), parts)) return nullptr;
    auto it = pages_.find(parts.path);
    if (it == pages_.end()) {
      std::optional<PageResource> member = LoadPageResource(parts.path.substr(1));
      if (!member) return nullptr;
      return new CefStreamResourceHandler(
          member->mime_type,
          CefStreamReader::CreateForData(member->data.data(), member->data.size()));
    }
    const std::string& body = it->second.first;
    return new CefStreamResourceHandler(it->second.second,
                                        CefStreamReader::CreateForData(body.data(), body.size()));
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::pair<std::string, std::string>> pages_;
  std::vector<std::string> requested_;

  IMPLEMENT_REFCOUNTING(PageServer);
};

// The client's own application object, switches and schemes as the
// program sets them, without the main window it would make.
class TestApp : public client_app {
 public:
  void OnContextInitialized() override {}
};

// The client of one test view: the query router first, then everything
// else is kept for the test (and answered by `on_message` when set).
class TestClient : public CefClient, public CefLifeSpanHandler, public CefRequestHandler {
 public:
  TestClient() {
    CefMessageRouterConfig config;
    config.js_query_function = "tbQuery";
    config.js_cancel_function = "tbQueryCancel";
    router = CefMessageRouterBrowserSide::Create(config);
  }

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
  void OnBeforeClose(CefRefPtr<CefBrowser> closed) override {
    router->OnBeforeClose(closed);
    closed_count++;
    browser = nullptr;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> crashed, TerminationStatus) override {
    router->OnRenderProcessTerminated(crashed);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> from, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    if (router->OnProcessMessageReceived(from, source_process, message)) return true;
    received.push_back(message);
    if (on_message) on_message(from, message);
    return true;
  }

  // The messages of that name received so far.
  std::vector<CefRefPtr<CefProcessMessage>> Named(const std::string& name) const {
    std::vector<CefRefPtr<CefProcessMessage>> found;
    for (const auto& message : received) {
      if (message->GetName() == name) found.push_back(message);
    }
    return found;
  }

  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefMessageRouterBrowserSide> router;
  std::vector<CefRefPtr<CefProcessMessage>> received;
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage>)> on_message;
  int closed_count = 0;

 private:
  IMPLEMENT_REFCOUNTING(TestClient);
};

// A top-level window of the test's own with one view in it.
struct HostWindow {
  GtkWidget* window = nullptr;
  CefRefPtr<TestClient> client;

  ~HostWindow() {
    if (window) gtk_widget_destroy(window);
  }
  CefRefPtr<CefBrowser> browser() const { return client->browser; }
};

inline CefRefPtr<PageServer>& Server() {
  static CefRefPtr<PageServer>* server = new CefRefPtr<PageServer>(new PageServer());
  return *server;
}

// Runs the UI loop until `done` holds; false when it still does not after
// a generous deadline (a hang, not a slow machine).
using testing_support::PumpFor;
using testing_support::PumpUntil;

class WebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    started = true;
    // The program folder (the test's own) gets the module of this build.
    const std::string render = base::GetExecutableDirectory() + "/render";
    ASSERT_EQ(0, symlink(TAMBLIN_RENDER_MODULE_DIR, render.c_str())) << render;
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    CefSettings settings;
    settings.user_agent = "TamblinUI";
    settings.locale = "zh-CN.pak";
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, new TestApp()));
    CefRegisterSchemeHandlerFactory("tbres", "zip", Server().get());
  }

  // A shown window with a view loading `url`.
  std::unique_ptr<HostWindow> Open(const std::string& url, int width = 400, int height = 300) {
    auto host = std::make_unique<HostWindow>();
    host->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(host->window), width, height);
    host->client = new TestClient();
    CefWindowInfo info;
    info.parent_window = host->window;
    info.window_rendering_disabled = true;
    info.transparent_painting = true;
    CefRefPtr<CefBrowser> browser =
        CefBrowserHost::CreateBrowserSync(info, host->client.get(), url, CefBrowserSettings());
    EXPECT_TRUE(browser);
    EXPECT_TRUE(host->client->browser.get() == browser.get());
    gtk_widget_show(host->window);
    return host;
  }

  // A message to the page with one string argument (none when empty).
  static void Send(CefRefPtr<CefBrowser> browser, const std::string& name,
                   const std::string& argument = std::string()) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    if (!argument.empty()) message->GetArgumentList()->SetString(0, argument);
    EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));
  }
};

}  // namespace web_test
