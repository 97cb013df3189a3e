/*
 * Tests ClientHandler with fake browsers and frames. It covers how tbres URLs become page
 * requests, which members of a pak written to the resource path are served, and how messages from
 * the renderer reach the router and the delegate only from the program's own pages. It also covers
 * the growing delay between reloads when a page's process keeps ending, refusing JS dialogs that
 * have no window, and ending the main loop when the browser count shared by every handler reaches
 * the count before the test. Each test builds its own handler, and the pak file is removed after
 * each test.
 */
#include "web/browser/client_handler.h"

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/browser/cef_app.h"
#include "platform/cef/common/cef_url.h"
#include "tests/platform/cef/common/fake_browser.h"
#include "tests/support/program_loop.h"
#include "tests/web/browser/fake_js_dialog_callback.h"
#include "web/browser/page_request.h"
#include "web/pak/resource_pak.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/resource_pak_writer.h"

namespace {

class ClientHandlerTest : public ::testing::Test {
 protected:
  // Registered once for the whole suite, before any test parses or requests a tbres URL.
  static void SetUpTestSuite() { cef_internal::AddStandardScheme("tbres"); }
  // Only some tests write the pak, so this removes it after every test and no later test finds a
  // bundle it did not write.
  void TearDown() override { unlink(GetResourcePakPath().c_str()); }
};

TEST_F(ClientHandlerTest, PageRequestsNameABundleMemberWithItsType) {
  const struct {
    const char* url;
    const char* host;  // null: not a page request
    const char* entry;
    const char* type;
  } cases[] = {
      {"tbres://zip/index.html", "zip", "index.html", "text/html"},
      {"tbres:///zip/index.html", "zip", "index.html", "text/html"},
      {"tbres://zip/js/common.js?v=2#top", "zip", "js/common.js", "text/javascript"},
      {"tbres://zip/%E5%BD%95%E5%83%8F.png", "zip", "录像.png", "image/png"},
      {"tbres://zip/a%20b.css", "zip", "a b.css", "text/css"},
      {"tbres://zip/bad%zz.css", "zip", "bad%zz.css", "text/css"},
      {"tbres://res/index.html", "res", "index.html", "text/html"},
      {"tbres://other/index.html", "other", "index.html", "text/html"},
      {"tbres://zip/", nullptr, nullptr, nullptr},
      {"tbres://zip/readme", nullptr, nullptr, nullptr},
      {"tbres://zip/setup.exe", nullptr, nullptr, nullptr},
      {"TBRES://zip/index.html", nullptr, nullptr, nullptr},
      {"http://zip/index.html", nullptr, nullptr, nullptr},
      {"tbres:", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<PageRequest> request = ParsePageRequest(c.url);
    if (c.host == nullptr) {
      EXPECT_FALSE(request.has_value());
      continue;
    }
    // An ASSERT here ends the test at the first case that fails, which stops the next lines from
    // reading an empty optional.
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(c.host, request->host);
    EXPECT_EQ(c.entry, request->entry_name);
    EXPECT_EQ(c.type, request->mime_type);
  }
}

TEST_F(ClientHandlerTest, ServesOnlyTheBundlesMembers) {
  std::string error;
  // Writes a two-member bundle with the program's password. "a b.css" checks that the served name
  // is the decoded one.
  ASSERT_TRUE(WriteResourcePak(GetResourcePakPath(),
                               {{"index.html", "<html>main</html>"}, {"a b.css", "body{}"}},
                               kResourcePakPassword, &error))
      << error;
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  // "res" parses as a page request, yet its entry gets no handler here; only the zip host is
  // served from the bundle.
  const struct {
    const char* url;
    const char* data;  // null: no handler
  } cases[] = {
      {"tbres://zip/index.html", "<html>main</html>"}, {"tbres://zip/a%20b.css", "body{}"},
      {"tbres://zip/missing.html", nullptr},           {"tbres://res/index.html", nullptr},
      {"tbres://elsewhere/index.html", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Browser and frame are null, so the answer here can depend on nothing but the request's URL.
    CefRefPtr<CefResourceHandler> resource =
        handler->GetResourceHandler(nullptr, nullptr, CefRequest::Create(c.url));
    if (c.data == nullptr) {
      EXPECT_FALSE(resource);
      continue;
    }
    ASSERT_TRUE(resource);
    std::string data, type;
    ASSERT_TRUE(resource->GetResponse(data, type));
    EXPECT_EQ(c.data, data);
  }
}

// Records what the window's table was offered.
class RecordingDelegate : public ClientHandler::ProcessMessageDelegate {
 public:
  // answer_ is what OnProcessMessageReceived returns, so one recorder stands for a table that
  // takes messages and another for one that refuses them.
  explicit RecordingDelegate(bool answer) : answer_(answer) {}
  bool OnProcessMessageReceived(CefRefPtr<ClientHandler>, CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    names.push_back(message->GetName());
    return answer_;
  }
  void OnRenderProcessTerminated(CefRefPtr<ClientHandler>, CefRefPtr<CefBrowser>) override {
    ++process_ends;
  }
  std::vector<std::string> names;
  int process_ends = 0;

 private:
  const bool answer_;
  IMPLEMENT_REFCOUNTING(RecordingDelegate);
};

TEST_F(ClientHandlerTest, PageMessagesGoToTheRouterThenToTheWindowsTable) {
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(7);
  // The main frame's URL decides whether a message counts as coming from one of the program's
  // pages.
  browser->main_frame = new FakeFrame("tbres://zip/index.html");
  // Without a table nothing takes a message.
  EXPECT_FALSE(handler->OnProcessMessageReceived(browser.get(), PID_RENDERER,
                                                 CefProcessMessage::Create("tb.action.min")));

  CefRefPtr<RecordingDelegate> table = new RecordingDelegate(true);
  handler->SetProcessMessageDelegate(table.get());
  // OnAfterCreated registers the browser, so it is counted and later closed at 516.
  handler->OnAfterCreated(browser.get());
  EXPECT_TRUE(handler->OnProcessMessageReceived(browser.get(), PID_RENDERER,
                                                CefProcessMessage::Create("tb.action.min")));
  // The router's own message (here malformed) never reaches the table.
  EXPECT_TRUE(handler->OnProcessMessageReceived(browser.get(), PID_RENDERER,
                                                CefProcessMessage::Create("tbQueryMsg")));
  EXPECT_EQ(std::vector<std::string>{"tb.action.min"}, table->names);

  // Nothing from a page that is not one of ours reaches the router or the
  // table, whatever its name.
  for (const char* url : {"http://127.0.0.1:8080/x.html", "about:blank", "data:text/html,x",
                          "file:///tmp/index.html", ""}) {
    SCOPED_TRACE(url);
    browser->main_frame = new FakeFrame(url);
    EXPECT_FALSE(handler->OnProcessMessageReceived(browser.get(), PID_RENDERER,
                                                   CefProcessMessage::Create("tb.action.exit")));
    EXPECT_FALSE(handler->OnProcessMessageReceived(browser.get(), PID_RENDERER,
                                                   CefProcessMessage::Create("tbQueryMsg")));
  }
  // A browser with no main frame is treated like a foreign page.
  browser->main_frame = nullptr;
  EXPECT_FALSE(handler->OnProcessMessageReceived(browser.get(), PID_RENDERER,
                                                 CefProcessMessage::Create("tb.action.exit")));
  EXPECT_EQ(std::vector<std::string>{"tb.action.min"}, table->names);
  browser->main_frame = new FakeFrame("tbres://zip/index.html");

  CefRefPtr<RecordingDelegate> refusing = new RecordingDelegate(false);
  handler->SetProcessMessageDelegate(refusing.get());
  // The handler passes on the delegate's refusal rather than answering true itself.
  EXPECT_FALSE(handler->OnProcessMessageReceived(browser.get(), PID_RENDERER,
                                                 CefProcessMessage::Create("tb.action.x")));
  // This is the last counted browser of this test, so closing it asks the loop to quit. Running
  // the loop here uses up that quit.
  handler->OnBeforeClose(browser.get());
  CefRunMessageLoop();  // the quit the last close asked for
}

// The window hears of its page's web process ending from its client only
// (the splash ends on it), whether or not there was a page to load again.
TEST_F(ClientHandlerTest, TheEndOfThePagesProcessReachesTheWindow) {
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(8);
  // No delegate is set yet, so an ended process must be handled without one.
  handler->OnRenderProcessTerminated(browser.get(), TS_PROCESS_CRASHED);  // no window yet

  CefRefPtr<RecordingDelegate> window = new RecordingDelegate(false);
  handler->SetProcessMessageDelegate(window.get());
  handler->OnRenderProcessTerminated(browser.get(), TS_PROCESS_WAS_KILLED);
  EXPECT_EQ(1, window->process_ends);
  EXPECT_TRUE(window->names.empty());
}

// A page is loaded again at once when its process ends; when the new
// process ends soon after, again and again (a machine that cannot start
// web processes), each reload waits longer than the last, so the client
// does not ask for one process after another.
TEST_F(ClientHandlerTest, APageWhoseProcessesKeepEndingIsLoadedAgainLessOften) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(10);
  CefRefPtr<FakeFrame> frame = new FakeFrame("tbres://zip/index.html");
  browser->main_frame = frame.get();
  // Polls the default GLib context every 5 ms until the frame's load count rises or `at_most` runs
  // out; delayed reloads only happen while that context is iterated.
  const auto loads_after = [&](milliseconds at_most) {
    const auto until = steady_clock::now() + at_most;
    const int before = frame->loads;
    while (frame->loads == before && steady_clock::now() < until) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(milliseconds(5));
    }
    return frame->loads > before;
  };

  handler->OnRenderProcessTerminated(browser.get(), TS_PROCESS_CRASHED);
  // Only the first end reloads synchronously; the ends in the loop below come soon after it and
  // are delayed.
  EXPECT_EQ(1, frame->loads) << "the first end reloads at once";

  // Each quick end reloads later than the one before: not at once, and
  // not within the wait before it.
  milliseconds wait = ClientHandler::kFirstReloadWait;
  // wait starts at kFirstReloadWait (W) and doubles after each end: the three ends check W, 2W and
  // 4W.
  for (int end = 0; end < 3; ++end) {
    SCOPED_TRACE(end);
    const int before = frame->loads;
    handler->OnRenderProcessTerminated(browser.get(), TS_PROCESS_CRASHED);
    EXPECT_EQ(before, frame->loads) << "a quick end reloaded at once";
    if (end > 0) {
      // When end is 1, wait is already 2W, so wait / 2 is the wait of the end before; the reload
      // must not come within it.
      EXPECT_FALSE(loads_after(wait / 2)) << "reloaded no later than the wait before";
    }
    // Four times the wait plus five seconds leaves room for a loaded machine before a reload
    // counts as missing.
    EXPECT_TRUE(loads_after(wait * 4 + milliseconds(5000))) << "never reloaded";
    wait *= 2;
  }
}

// A dialog with no window to run over is not taken; the view then cancels
// it itself. The callback is left alone so that the page is answered once.
TEST_F(ClientHandlerTest, ADialogWithoutAWindowIsNotTaken) {
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<FakeBrowser> windowless = new FakeBrowser(9);
  for (CefRefPtr<CefBrowser> browser :
       {CefRefPtr<CefBrowser>(), CefRefPtr<CefBrowser>(windowless)}) {
    for (cef_jsdialog_type_t type : {JSDIALOGTYPE_ALERT, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT,
                                     static_cast<cef_jsdialog_type_t>(3)}) {
      SCOPED_TRACE(testing::Message() << type << (browser ? " windowless" : " no browser"));
      JSDialogAnswer answer;
      EXPECT_FALSE(handler->OnJSDialog(browser, type, "text", new FakeJSDialogCallback(&answer)));
      // continues stays 0 because the callback was never answered, and released shows the handler
      // let its reference go.
      EXPECT_EQ(0, answer.continues);
      EXPECT_TRUE(answer.released);
    }
  }
}

TEST_F(ClientHandlerTest, TheLastBrowserOfTheProgramEndsTheMainLoop) {
  CefRefPtr<ClientHandler> first = new ClientHandler();
  CefRefPtr<ClientHandler> second = new ClientHandler();
  CefRefPtr<FakeBrowser> a = new FakeBrowser(1);
  CefRefPtr<FakeBrowser> b = new FakeBrowser(2);
  CefRefPtr<FakeBrowser> c = new FakeBrowser(3);
  // The count is shared by every handler and outlives each test, so it is compared with its value
  // at the start.
  const int before = ClientHandler::GetBrowserCount();

  first->OnAfterCreated(a.get());
  // A second browser of one client is counted but is not its main browser.
  first->OnAfterCreated(b.get());
  second->OnAfterCreated(c.get());
  EXPECT_EQ(before + 3, ClientHandler::GetBrowserCount());
  // The client's main browser is the first one created; b is counted but is not its main browser.
  EXPECT_EQ(1, first->GetBrowser()->GetIdentifier());
  EXPECT_EQ(3, second->GetBrowser()->GetIdentifier());

  // DoClose answers false and marks the client closing.
  EXPECT_FALSE(first->DoClose(a.get()));
  EXPECT_TRUE(first->IsClosing());
  first->OnBeforeClose(a.get());
  // Once the main browser closes, GetBrowser is empty even though b is still counted.
  EXPECT_FALSE(first->GetBrowser());
  first->OnBeforeClose(b.get());
  EXPECT_EQ(before + 1, ClientHandler::GetBrowserCount());
  // For 300 ms the loop must keep running while c is still counted.
  EXPECT_FALSE(testing_support::ProgramLoopEndsWithin(300))
      << "the loop ended while a window was still open";

  second->OnBeforeClose(c.get());
  EXPECT_EQ(before, ClientHandler::GetBrowserCount());
  // The last close ends the loop; thirty seconds is allowed for a slow machine.
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(30000));
}

}  // namespace
