/*
 * Drives real web views through the WebViewTest fixture to check the page bridge. It covers the
 * script objects that tbres pages get, how messages and their values travel between native code
 * and page script, and that remote documents and frames get no bridge. It also checks that
 * messages reach only the addressed browser, that sends from worker threads arrive, and how
 * closing a browser or destroying its window ends it. Bundle pages come from the fixture's server
 * under the zip host, and remote ones come from a separate HTTP test server.
 */
#include <chrono>
#include <string>
#include <thread>

#include "platform/cef/browser/cef_runnable.h"
#include "tests/platform/cef/browser/display/web_view_fixture.h"
#include "tests/support/http_test_server.h"

namespace web_test {
namespace {

using namespace std::chrono_literals;

// Echoes 'tb.test.pong' back as 'tb.test.got' with its name and arguments, and answers
// 'tb.test.run'. On load it reports its address, host, user agent, language and which bridge
// globals exist; cefQuery is expected to be absent.
constexpr char kBridgePage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge</title></head><body>
<script>
app.setMessageCallback('tb.test.pong', function (name, args) {
  app.sendMessage('tb.test.got', [name, args]);
  return true;
});
app.setMessageCallback('tb.test.run', function (name, args) {
  app.sendMessage('tb.test.ran', [args[0]]);
  return true;
});
app.sendMessage('tb.test.ping', [location.href, location.host, navigator.userAgent,
                                 navigator.language, typeof app, typeof tbQuery,
                                 typeof tbQueryCancel, typeof cefQuery]);
</script></body></html>)HTML";

// A minimal page that announces itself and answers 'tb.test.hello' with the argument it got, used
// to tell two browsers apart.
constexpr char kNamedPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
app.setMessageCallback('tb.test.hello', function (name, args) {
  app.sendMessage('tb.test.heard', [args[0]]);
  return true;
});
app.sendMessage('tb.test.ready', []);
</script></body></html>)HTML";

// A page of the bundle holding a remote frame; it reports what the frame
// tells it, and goes where it is sent.
constexpr char kFramingPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
window.addEventListener('message', function (event) {
  app.sendMessage('tb.test.framed', [String(event.data), event.origin]);
});
app.setMessageCallback('tb.test.go', function (name, args) { location.href = args[0]; return true; });
app.sendMessage('tb.test.ready', [typeof app, typeof tbQuery]);
</script>
<iframe id="remote"></iframe>
<script>document.getElementById('remote').src = location.hash.substring(1);</script>
</body></html>)HTML";

// A remote page (or frame) looking for the bridge and using whatever it
// finds; it shows what it saw in its title and tells its parent.
constexpr char kRemotePage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
var seen = [typeof app, typeof tbQuery, typeof tbQueryCancel].join();
try { app.sendMessage('tb.action.delete_local_video', ['/etc/hostname']); } catch (e) {}
try { app.setMessageCallback('tb.test.pong', function () { return true; }); } catch (e) {}
try {
  tbQuery({ request: 'postFile', persistent: false,
            onSuccess: function () {}, onFailure: function () {} });
} catch (e) {}
document.title = 'seen ' + seen;
if (window.parent !== window) window.parent.postMessage(seen, '*');
</script></body></html>)HTML";

class PageBridgeTest : public WebViewTest {
 protected:
  // Both pages are put on the server before any test opens them; the framing page is added only by
  // the test that uses it.
  void SetUp() override {
    Server()->Put("/bridge.html", kBridgePage);
    Server()->Put("/named.html", kNamedPage);
  }
};

TEST_F(PageBridgeTest, APageReachesNativeCodeAndBack) {
  auto host = Open("tbres:///zip/bridge.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.ping").empty(); }));

  CefRefPtr<CefListValue> ping = client->Named("tb.test.ping")[0]->GetArgumentList();
  EXPECT_EQ("tbres://zip/bridge.html", ping->GetString(0));
  EXPECT_EQ("zip", ping->GetString(1));
  EXPECT_EQ("TamblinUI", ping->GetString(2));
  EXPECT_EQ("zh-CN", ping->GetString(3));
  EXPECT_EQ("object", ping->GetString(4));
  EXPECT_EQ("function", ping->GetString(5));
  EXPECT_EQ("function", ping->GetString(6));
  EXPECT_EQ("undefined", ping->GetString(7));
  EXPECT_EQ("tbres://zip/bridge.html", host->browser()->GetMainFrame()->GetURL());

  // Sends one argument of each kind, including a nested list and nulls. The echo must keep every
  // kind: 7 stays an int, 2.5 a double, quotes and non-ASCII text survive, and null stays null at
  // both levels.
  CefRefPtr<CefProcessMessage> pong = CefProcessMessage::Create("tb.test.pong");
  CefRefPtr<CefListValue> args = pong->GetArgumentList();
  args->SetBool(0, true);
  args->SetInt(1, 7);
  args->SetDouble(2, 2.5);
  args->SetString(3, "回放 \"详情\"");
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetInt(0, 1);
  nested->SetNull(1);
  args->SetList(4, nested);
  args->SetNull(5);
  ASSERT_TRUE(host->browser()->SendProcessMessage(PID_RENDERER, pong));
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.got").empty(); }));

  CefRefPtr<CefListValue> got = client->Named("tb.test.got")[0]->GetArgumentList();
  EXPECT_EQ("tb.test.pong", got->GetString(0));
  CefRefPtr<CefListValue> echoed = got->GetList(1);
  ASSERT_TRUE(echoed);
  ASSERT_EQ(6u, echoed->GetSize());
  EXPECT_TRUE(echoed->GetBool(0));
  EXPECT_EQ(VTYPE_INT, echoed->GetType(1));
  EXPECT_EQ(7, echoed->GetInt(1));
  EXPECT_EQ(VTYPE_DOUBLE, echoed->GetType(2));
  EXPECT_EQ(2.5, echoed->GetDouble(2));
  EXPECT_EQ("回放 \"详情\"", echoed->GetString(3));
  ASSERT_EQ(VTYPE_LIST, echoed->GetType(4));
  EXPECT_EQ(1, echoed->GetList(4)->GetInt(0));
  EXPECT_EQ(VTYPE_NULL, echoed->GetList(4)->GetType(1));
  EXPECT_EQ(VTYPE_NULL, echoed->GetType(5));
}

// Neither a remote frame inside one of our pages nor a remote page the view
// was sent to gets `app` or `tbQuery`, and nothing they try reaches the
// client.
TEST_F(PageBridgeTest, RemoteDocumentsGetNoBridge) {
  Server()->Put("/framing.html", kFramingPage);
  testing_support::HttpTestServer remote;
  remote.SetReply("/remote.html", testing_support::HttpReply::Ok(kRemotePage));
  // The remote address goes after '#', and the framing page sets it as its frame's source.
  auto host = Open("tbres:///zip/framing.html#" + remote.Url("/remote.html"));
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.framed").empty(); }));
  CefRefPtr<CefListValue> ready = client->Named("tb.test.ready")[0]->GetArgumentList();
  EXPECT_EQ("object", ready->GetString(0));
  EXPECT_EQ("function", ready->GetString(1));
  CefRefPtr<CefListValue> framed = client->Named("tb.test.framed")[0]->GetArgumentList();
  // The framing page sees the bridge, while its frame reports all three globals undefined, with
  // the remote server as its origin.
  EXPECT_EQ("undefined,undefined,undefined", framed->GetString(0));
  EXPECT_EQ(remote.Url(""), framed->GetString(1));

  // The page itself goes away to the remote page.
  Send(host->browser(), "tb.test.go", remote.Url("/remote.html"));
  WebKitWebView* view = host->browser()->GetHost()->GetWebView();
  // The title is polled because the remote page, lacking a bridge, has no other way to report.
  ASSERT_TRUE(PumpUntil([&] {
    const char* title = webkit_web_view_get_title(view);
    return title && std::string(title).rfind("seen ", 0) == 0;
  }));
  EXPECT_STREQ("seen undefined,undefined,undefined", webkit_web_view_get_title(view));
  PumpFor(300ms);
  // Whatever the remote page and frame tried, only the two messages sent by the framing page may
  // have reached the client.
  for (const auto& message : client->received) {
    const std::string name = message->GetName();
    EXPECT_TRUE(name == "tb.test.ready" || name == "tb.test.framed") << name;
  }
}

// Two browsers on the same page get distinct identifiers. Each hello goes to one of them, and
// after a pause each must have heard exactly one hello, its own.
TEST_F(PageBridgeTest, OnlyTheAddressedPageGetsItsMessage) {
  auto first = Open("tbres:///zip/named.html");
  auto second = Open("tbres:///zip/named.html");
  ASSERT_TRUE(PumpUntil([&] {
    return !first->client->Named("tb.test.ready").empty() &&
           !second->client->Named("tb.test.ready").empty();
  }));
  ASSERT_NE(first->browser()->GetIdentifier(), second->browser()->GetIdentifier());

  Send(first->browser(), "tb.test.hello", "to first");
  ASSERT_TRUE(PumpUntil([&] { return !first->client->Named("tb.test.heard").empty(); }));
  Send(second->browser(), "tb.test.hello", "to second");
  ASSERT_TRUE(PumpUntil([&] { return !second->client->Named("tb.test.heard").empty(); }));
  // The 300 ms pause gives a misrouted message time to arrive before the counts are checked.
  PumpFor(300ms);
  ASSERT_EQ(1u, first->client->Named("tb.test.heard").size());
  ASSERT_EQ(1u, second->client->Named("tb.test.heard").size());
  EXPECT_EQ("to first", first->client->Named("tb.test.heard")[0]->GetArgumentList()->GetString(0));
  EXPECT_EQ("to second",
            second->client->Named("tb.test.heard")[0]->GetArgumentList()->GetString(0));
}

// Both SendProcessMessage and ExecuteJavaScript are called on the file thread. The pong's string
// comes back inside the echoed argument list at index 1.
TEST_F(PageBridgeTest, MessagesAndScriptsFromWorkerThreadsArrive) {
  auto host = Open("tbres:///zip/bridge.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.ping").empty(); }));
  CefRefPtr<CefBrowser> browser = host->browser();
  CefPostTask(TID_FILE_USER_BLOCKING, NewCefRunnableFunction([browser] {
                CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.test.pong");
                message->GetArgumentList()->SetString(0, "from the file thread");
                browser->SendProcessMessage(PID_RENDERER, message);
                browser->GetMainFrame()->ExecuteJavaScript(
                    "app.sendMessage('tb.test.ran', ['script from the file thread'])", "", 0);
              }));
  ASSERT_TRUE(PumpUntil([&] {
    return !client->Named("tb.test.got").empty() && !client->Named("tb.test.ran").empty();
  }));
  EXPECT_EQ("from the file thread",
            client->Named("tb.test.got")[0]->GetArgumentList()->GetList(1)->GetString(0));
  EXPECT_EQ("script from the file thread",
            client->Named("tb.test.ran")[0]->GetArgumentList()->GetString(0));
}

// Another thread queues a message and a script, then the browser is closed before the loop runs,
// and both must be dropped. Closing clears the web view at once, but the client's close count
// rises only when the loop runs, and only once. After that, sends fail and the main frame reports
// an empty URL.
TEST_F(PageBridgeTest, AClosedBrowserDropsWhatIsStillSentToIt) {
  auto host = Open("tbres:///zip/bridge.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.ping").empty(); }));
  CefRefPtr<CefBrowser> browser = host->browser();

  // Queued from a worker, then the browser closes before the UI loop runs.
  std::thread worker([browser] {
    EXPECT_TRUE(
        browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("tb.test.pong")));
    browser->GetMainFrame()->ExecuteJavaScript("app.sendMessage('tb.test.ran', ['late'])", "", 0);
  });
  worker.join();
  browser->GetHost()->CloseBrowser(false);
  EXPECT_EQ(nullptr, browser->GetHost()->GetWebView());
  EXPECT_EQ(0, client->closed_count);  // from the loop, as ever
  ASSERT_TRUE(PumpUntil([&] { return client->closed_count == 1; }));
  PumpFor(300ms);
  EXPECT_TRUE(client->Named("tb.test.got").empty());
  EXPECT_TRUE(client->Named("tb.test.ran").empty());
  EXPECT_FALSE(
      browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("tb.test.pong")));
  EXPECT_EQ("", browser->GetMainFrame()->GetURL());
  EXPECT_EQ(1, client->closed_count);
}

TEST_F(PageBridgeTest, DestroyingTheWindowClosesTheBrowser) {
  auto host = Open("tbres:///zip/bridge.html");
  ASSERT_TRUE(PumpUntil([&] { return !host->client->Named("tb.test.ping").empty(); }));
  // Destroying the embedding GTK window, with no close call, must still end in exactly one close
  // on the client.
  gtk_widget_destroy(host->window);
  host->window = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return host->client->closed_count == 1; }));
}

// CreateBrowserSync is refused both for a window that already holds a child and for no window at
// all, and the client is never given a browser.
TEST_F(PageBridgeTest, ViewsNeedAnEmptyEmbeddingWindow) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("taken"));
  CefWindowInfo info;
  info.parent_window = window;
  CefRefPtr<TestClient> client = new TestClient();
  EXPECT_FALSE(CefBrowserHost::CreateBrowserSync(info, client.get(), "", CefBrowserSettings()));
  info.parent_window = nullptr;
  EXPECT_FALSE(CefBrowserHost::CreateBrowserSync(info, client.get(), "", CefBrowserSettings()));
  EXPECT_FALSE(client->browser);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace web_test
