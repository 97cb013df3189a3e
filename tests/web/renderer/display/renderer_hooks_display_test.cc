/*
 * Drives a real web view through pages served by the fixture's server and by a local HTTP test
 * server. It pumps the event loop until the pages post their messages, then checks the process
 * messages the recording module sent. kThrowingPage throws one caught and two uncaught values and
 * fires its own error event. kNavigatingPage reports each load with `tb.test.ready` and navigates
 * when sent `tb.test.go`. Navigations decodes the navigation messages, checks that each one is for
 * the main frame with NAVIGATION_OTHER, and returns URL and redirect flag in arrival order.
 */
#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/cef/browser/display/web_view_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/web/renderer/display/recorded_hooks.h"

namespace web_test {
namespace {

using namespace std::chrono_literals;
using testing_support::HttpReply;
using testing_support::HttpTestServer;

// Line numbers matter: the page's script starts on line 3.
constexpr char kThrowingPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
function inner() { throw new Error('thrown on purpose'); }
try { inner(); } catch (caught) {}
setTimeout(function outer() { inner(); }, 0);
setTimeout(function () { throw 'a plain string'; }, 0);
setTimeout(function () {
  window.dispatchEvent(new ErrorEvent('error', { message: 'made by the page' }));
  app.sendMessage('tb.test.done', []);
}, 0);
</script>
<img src="/missing.gif">
</body></html>)HTML";

// The head script, the missing image and the iframe give resource and subframe loads that must not
// be reported as navigations. The callback turns each `tb.test.go` into a main-frame navigation.
constexpr char kNavigatingPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><script src="/nav.js"></script></head><body>
<img src="/missing.gif">
<iframe src="/framed.html"></iframe>
<script>
app.setMessageCallback('tb.test.go', function (name, args) { location.href = args[0]; return true; });
app.sendMessage('tb.test.ready', [location.href]);
</script></body></html>)HTML";

// Served over HTTP, where requests say what they are for: the page's own
// address asked for by a script or a frame is no navigation. A remote page
// has no bridge to report with; the server sees its four requests.
constexpr char kLandingPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<iframe src="/landing"></iframe>
<script>
var x = new XMLHttpRequest();
x.open('GET', location.href);
x.send();
fetch(location.href);
</script></body></html>)HTML";

// Only the URL and redirect flag are compared. The frame and type are checked inside Navigations.
struct Navigation {
  std::string url;
  bool is_redirect;
  bool operator==(const Navigation& that) const {
    return url == that.url && is_redirect == that.is_redirect;
  }
};

// Lets gtest print a Navigation when a comparison fails.
void PrintTo(const Navigation& navigation, std::ostream* out) {
  *out << navigation.url << (navigation.is_redirect ? " (redirect)" : "");
}

class RendererHooksTest : public WebViewTest {
 protected:
  void SetUp() override {
    // /missing.gif is never put, so the image requests in both pages fail.
    Server()->Put("/throwing.html", kThrowingPage);
    Server()->Put("/navigating.html", kNavigatingPage);
    // next.html and cancel-me.html serve the navigating page, so every completed load posts
    // another `tb.test.ready`.
    Server()->Put("/next.html", kNavigatingPage);
    Server()->Put("/cancel-me.html", kNavigatingPage);
    Server()->Put("/framed.html", "<!doctype html><p>framed</p>");
    Server()->Put("/nav.js", "var loadedScript = true;", "text/javascript");
  }

  // Checks what holds for every navigation the test page makes.
  static std::vector<Navigation> Navigations(const TestClient& client) {
    std::vector<Navigation> navigations;
    for (const auto& message : client.Named(recorded_hooks::kNavigationMessage)) {
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      EXPECT_TRUE(list->GetBool(1)) << "main frame";
      EXPECT_EQ(NAVIGATION_OTHER, list->GetInt(2));
      navigations.push_back({list->GetString(0), list->GetBool(3)});
    }
    return navigations;
  }
};

TEST_F(RendererHooksTest, OnlyUncaughtExceptionsReachTheHookWithWhereTheyWereThrown) {
  auto host = Open("tbres:///zip/throwing.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.done").empty(); }));
  // The extra 200 ms lets any late exception messages arrive before counting.
  PumpFor(200ms);
  // Not the caught error, the page's own error event or the failed image.
  const auto exceptions = client->Named(recorded_hooks::kExceptionMessage);
  // Two uncaught values: the Error thrown by `inner` when called from `outer`, and the plain
  // string.
  ASSERT_EQ(2u, exceptions.size());

  CefRefPtr<CefListValue> error = exceptions[0]->GetArgumentList();
  EXPECT_EQ("Error: thrown on purpose", error->GetString(0));
  EXPECT_EQ("tbres://zip/throwing.html", error->GetString(1));
  EXPECT_EQ(4, error->GetInt(2));
  EXPECT_GT(error->GetInt(3), 0);
  EXPECT_TRUE(error->GetBool(4)) << "the main frame's live context";
  CefRefPtr<CefListValue> stack = error->GetList(5);
  ASSERT_EQ(2u, stack->GetSize());
  EXPECT_EQ("inner", stack->GetList(0)->GetString(0));
  EXPECT_EQ("tbres://zip/throwing.html", stack->GetList(0)->GetString(1));
  EXPECT_EQ(4, stack->GetList(0)->GetInt(2));
  EXPECT_EQ("outer", stack->GetList(1)->GetString(0));
  EXPECT_EQ(6, stack->GetList(1)->GetInt(2));

  // A thrown value that is no error carries no stack.
  CefRefPtr<CefListValue> text = exceptions[1]->GetArgumentList();
  EXPECT_EQ("a plain string", text->GetString(0));
  EXPECT_EQ(7, text->GetInt(2));
  EXPECT_EQ(0u, text->GetList(5)->GetSize());
}

TEST_F(RendererHooksTest, MainFrameNavigationsReachTheHookAndTheirResourcesDoNot) {
  HttpTestServer http;
  // /redirect answers 302 pointing to /landing.
  HttpReply redirect = HttpReply::Status(302);
  redirect.headers.push_back({"Location", "/landing"});
  http.SetReply("/redirect", redirect);
  http.SetReply("/landing", HttpReply::Ok(kLandingPage));
  auto host = Open("tbres:///zip/navigating.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return client->Named("tb.test.ready").size() == 1; }));
  Send(host->browser(), "tb.test.go", "next.html");
  // A second ready message means next.html loaded.
  ASSERT_TRUE(PumpUntil([&] { return client->Named("tb.test.ready").size() == 2; }));
  Send(host->browser(), "tb.test.go", http.Url("/redirect"));
  // Waits for four requests for /landing: the main-frame load after the redirect, its iframe, the
  // XMLHttpRequest and the fetch.
  ASSERT_TRUE(PumpUntil([&] {
    size_t landings = 0;
    for (const auto& request : http.requests()) landings += request.target == "/landing";
    return landings == 4;
  }));
  PumpFor(200ms);
  // The iframe, XMLHttpRequest and fetch of /landing are absent, and only the redirect's target
  // carries the redirect flag.
  EXPECT_EQ((std::vector<Navigation>{{"tbres://zip/navigating.html", false},
                                     {"tbres://zip/next.html", false},
                                     {http.Url("/redirect"), false},
                                     {http.Url("/landing"), true}}),
            Navigations(*client));
}

TEST_F(RendererHooksTest, ADelegateAnsweringTrueCancelsTheLoad) {
  auto host = Open("tbres:///zip/navigating.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return client->Named("tb.test.ready").size() == 1; }));
  Send(host->browser(), "tb.test.go", "cancel-me.html");
  // The second navigation message is the one for cancel-me.html.
  ASSERT_TRUE(PumpUntil([&] { return Navigations(*client).size() == 2; }));
  PumpFor(300ms);
  EXPECT_EQ("tbres://zip/cancel-me.html", Navigations(*client)[1].url);
  const std::vector<std::string> requested = Server()->Requested();
  // The server was never asked for the cancelled page, the main frame stayed where it was, and no
  // second ready message came.
  EXPECT_EQ(requested.end(),
            std::find(requested.begin(), requested.end(), "tbres://zip/cancel-me.html"));
  EXPECT_NE("tbres://zip/cancel-me.html", host->browser()->GetMainFrame()->GetURL());
  EXPECT_EQ(1u, client->Named("tb.test.ready").size());
}

}  // namespace
}  // namespace web_test
