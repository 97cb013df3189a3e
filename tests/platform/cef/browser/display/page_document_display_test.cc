/*
 * Runs real web views against pages held by the shared page server, checking how tbres addresses
 * resolve, how a reload replaces a document's message callbacks, and when focus notices are sent.
 * SetUp puts each page and resource into the process-wide server. Each test opens a triple-slash
 * address and pumps the UI loop until the page has reported back through named process messages.
 * TestClient keeps every such message, and Named picks them out by name for the checks.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/platform/cef/browser/display/web_view_fixture.h"

namespace web_test {
namespace {

using namespace std::chrono_literals;

// The head script loads through a root-relative path. The two images settle in either order, so
// done waits for both and sorts the results before adding the localStorage read-back. Sorting
// fixes the order as "absolute loaded", then "missing failed".
constexpr char kCanonicalPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><script src="/sub/where.js"></script></head><body>
<script>
var results = [];
function loaded(name) { results.push(name + ' loaded'); if (results.length === 2) done(); }
function failed(name) { results.push(name + ' failed'); if (results.length === 2) done(); }
function done() {
  results.sort();
  localStorage.setItem('k', 'v');
  app.sendMessage('tb.test.images', results.concat([localStorage.getItem('k')]));
}
</script>
<img src="tbres:///zip/img/dot.gif" onload="loaded('absolute')" onerror="failed('absolute')">
<img src="/img/missing.gif" onload="loaded('missing')" onerror="failed('missing')">
</body></html>)HTML";

// Reports five location fields; the test checks only the first four of them.
constexpr char kWhereScript[] =
    "app.sendMessage('tb.test.where', [location.href, location.host, location.pathname,"
    " document.baseURI, location.origin]);";

// A 1x1 transparent GIF.
const std::string kDotGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);

constexpr char kReloadPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
var generation = Number(sessionStorage.getItem('generation') || '0') + 1;
sessionStorage.setItem('generation', String(generation));
if (generation === 1) {
  app.setMessageCallback('tb.test.old', function () {
    app.sendMessage('tb.test.stale', []);
    return true;
  });
}
app.setMessageCallback('tb.test.current', function () {
  app.sendMessage('tb.test.generation', [generation]);
  return true;
});
app.sendMessage('tb.test.ready', [generation]);
</script></body></html>)HTML";

// The elements cover each editability case the focus test steps through. The test waits for each
// tb.test.step before sending the next script, so every focus change has settled, and been
// reported or not, before the next one starts.
constexpr char kFocusPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<input id="text"><input id="search" type="search"><button id="button">b</button>
<textarea id="area"></textarea><div id="editable" contenteditable="true">e</div>
<input id="check" type="checkbox"><div id="role" role="TextBox" tabindex="0">r</div>
<input id="readonly" readonly>
<script>
function step(script) {
  eval(script);
  // Past the focus watch's own deferred look.
  setTimeout(function () { setTimeout(function () { app.sendMessage('tb.test.step', []); }, 0); }, 0);
}
app.setMessageCallback('tb.test.do', function (name, args) { step(args[0]); return true; });
app.sendMessage('tb.test.ready', []);
</script></body></html>)HTML";

// The server outlives each test, and Put overwrites a page at the same path, so running SetUp
// again before every test just replaces the same five entries.
class PageDocumentTest : public WebViewTest {
 protected:
  void SetUp() override {
    Server()->Put("/canonical.html", kCanonicalPage);
    Server()->Put("/sub/where.js", kWhereScript, "text/javascript");
    Server()->Put("/img/dot.gif", kDotGif, "image/gif");
    Server()->Put("/reload.html", kReloadPage);
    Server()->Put("/focus.html", kFocusPage);
  }
};

TEST_F(PageDocumentTest, TripleSlashUrlsLoadAsStandardOnes) {
  auto host = Open("tbres:///zip/canonical.html");
  TestClient* client = host->client.get();
  // Both reports are awaited together because the head script and the image loads finish in no
  // fixed order.
  ASSERT_TRUE(PumpUntil([&] {
    return !client->Named("tb.test.where").empty() && !client->Named("tb.test.images").empty();
  }));
  CefRefPtr<CefListValue> where = client->Named("tb.test.where")[0]->GetArgumentList();
  // The empty segment after the triple slash is dropped, so "zip" becomes the host rather than the
  // first part of the path.
  EXPECT_EQ("tbres://zip/canonical.html", where->GetString(0));
  EXPECT_EQ("zip", where->GetString(1));
  EXPECT_EQ("/canonical.html", where->GetString(2));
  EXPECT_EQ("tbres://zip/canonical.html", where->GetString(3));
  EXPECT_EQ("tbres://zip/canonical.html", host->browser()->GetMainFrame()->GetURL());

  // A root-relative script came from the same host; an absolute triple-slash
  // image is parsed standard-style by the scheme callback; a missing one
  // fails; local storage works under the page's origin.
  CefRefPtr<CefListValue> images = client->Named("tb.test.images")[0]->GetArgumentList();
  // Two image results plus the localStorage value read back under the page's origin.
  ASSERT_EQ(3u, images->GetSize());
  EXPECT_EQ("absolute loaded", images->GetString(0));
  EXPECT_EQ("missing failed", images->GetString(1));
  EXPECT_EQ("v", images->GetString(2));
  // Requested holds every URL the factory was asked for, in canonical form. This shows that the
  // root-relative script resolved against host "zip".
  const std::vector<std::string> requested = Server()->Requested();
  EXPECT_NE(requested.end(),
            std::find(requested.begin(), requested.end(), "tbres://zip/sub/where.js"));
  EXPECT_NE(requested.end(),
            std::find(requested.begin(), requested.end(), "tbres://zip/img/dot.gif"));
}

TEST_F(PageDocumentTest, AReloadDropsTheOldDocumentsCallbacks) {
  auto host = Open("tbres:///zip/reload.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return client->Named("tb.test.ready").size() == 1; }));
  // Reloads in the canonical double-slash form, in the same view and so with the same
  // sessionStorage.
  host->browser()->GetMainFrame()->LoadURL("tbres://zip/reload.html");
  ASSERT_TRUE(PumpUntil([&] { return client->Named("tb.test.ready").size() == 2; }));
  EXPECT_EQ(2, client->Named("tb.test.ready")[1]->GetArgumentList()->GetInt(0));

  // Only the first document registered this name.
  Send(host->browser(), "tb.test.old");
  Send(host->browser(), "tb.test.current");
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.generation").empty(); }));
  // Gives a late tb.test.stale reply time to arrive, because its absence can only be checked after
  // waiting.
  PumpFor(200ms);
  EXPECT_TRUE(client->Named("tb.test.stale").empty());
  EXPECT_EQ(2, client->Named("tb.test.generation")[0]->GetArgumentList()->GetInt(0));
}

TEST_F(PageDocumentTest, TheFocusNoticeFollowsEditability) {
  auto host = Open("tbres:///zip/focus.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(PumpUntil([&] { return !client->Named("tb.test.ready").empty(); }));
  const char* const steps[] = {
      "document.getElementById('button').focus()",    // not editable, as at the start: nothing
      "document.getElementById('text').focus()",      // true
      "document.getElementById('search').focus()",    // still editable: nothing
      "document.getElementById('button').focus()",    // false
      "document.getElementById('area').focus()",      // true
      "document.activeElement.blur()",                // focus on nothing: false
      "document.getElementById('editable').focus()",  // true
      "document.getElementById('check').focus()",     // false
      "document.getElementById('role').focus()",      // true
      "document.getElementById('readonly').focus()",  // still editable: nothing
  };
  // The lambda reads done by reference, so each wait is for that step's own tb.test.step. This
  // keeps the collected notices in step order.
  size_t done = 0;
  for (const char* script : steps) {
    Send(host->browser(), "tb.test.do", script);
    ++done;
    ASSERT_TRUE(PumpUntil([&] { return client->Named("tb.test.step").size() == done; })) << script;
  }
  std::vector<bool> notices;
  for (const auto& message : client->Named("ClientRenderer.FocusedNodeChanged")) {
    ASSERT_EQ(1u, message->GetArgumentList()->GetSize());
    notices.push_back(message->GetArgumentList()->GetBool(0));
  }
  // Ten steps give seven notices: the first, third and last steps leave editability unchanged and
  // send nothing.
  EXPECT_EQ((std::vector<bool>{true, false, true, false, true, false, true}), notices);
}

}  // namespace
}  // namespace web_test
