/*
 * Tests the renderer-side bridge that client_app installs into page JavaScript contexts: an app
 * object with sendMessage, setMessageCallback and removeMessageCallback, plus tbQuery and
 * tbQueryCancel. Each fixture drives client_app through its render-process callbacks in turn
 * (render thread created, WebKit initialized, context created) against a PageContext around a
 * FakeBrowser, whose sent and targets vectors record outgoing process messages. Page values become
 * CefListValue arguments on send, and incoming messages go through OnProcessMessageReceived to the
 * function registered for their name in that browser's document. Release tests check that dropped
 * contexts lose their registrations and that functions captured earlier stop working.
 */
#include "web/renderer/client_app_renderer.h"

#include <glib.h>
#include <jsc/jsc.h>

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/cef/common/process_message_variant.h"
#include "platform/cef/renderer/renderer_browser.h"
#include "tests/platform/cef/renderer/page_context.h"
#include "web/renderer/client_app_values.h"

namespace {

// The text PageContext::Run gives back when a bridge function throws on bad arguments; comparing
// against it shows a call was refused, not ignored.
constexpr char kInvalid[] = "throws: Invalid method arguments";

class ClientAppBridgeTest : public ::testing::Test {
 protected:
  // The app sees the render thread and WebKit initialization before any context is created; page_
  // uses browser id 7, so later tests can open a second document of the same browser (a reload) or
  // of browser 8.
  void SetUp() override {
    app_ = new client_app();
    app_->OnRenderThreadCreated(CefListValue::Create());
    app_->OnWebKitInitialized();
    page_ = Open(7);
  }
  // Both documents are destroyed here, while app_ still holds its reference.
  void TearDown() override {
    page_.reset();
    other_.reset();
  }

  // A document loaded from `url` in a frame of the browser.
  std::unique_ptr<PageContext> Open(int browser_id,
                                    const std::string& url = "tbres://zip/index.html") {
    // Every document gets frame id 1 with the same flag; only the URL varies, which is what
    // decides whether the bridge appears.
    auto page = std::make_unique<PageContext>(new FakeBrowser(browser_id));
    app_->OnContextCreated(page->browser().get(), new RendererFrame(1, true, url), page->context());
    return page;
  }

  void Release(PageContext& page) {
    // The app is told first, with no frame, and the context is invalidated after; scripts run in
    // page_ afterwards show what functions captured before the release still do.
    app_->OnContextReleased(page.browser().get(), nullptr, page.context());
    page.context()->Invalidate();
  }

  // The last message the page sent.
  CefRefPtr<CefProcessMessage> Sent(PageContext& page) {
    // Null when nothing was sent, so callers can ASSERT_TRUE on the result before dereferencing
    // it.
    if (page.browser()->sent.empty()) return nullptr;
    return page.browser()->sent.back();
  }

  bool Deliver(PageContext& page, CefRefPtr<CefProcessMessage> message) {
    // The return value is whether the page handled the message; every delivery is marked as coming
    // from the browser process.
    return app_->OnProcessMessageReceived(page.browser().get(), PID_BROWSER, message);
  }

  // app_ is reference counted; page_ and other_ are the at most two documents a test keeps open at
  // once.
  CefRefPtr<client_app> app_;
  std::unique_ptr<PageContext> page_;
  std::unique_ptr<PageContext> other_;
};

TEST_F(ClientAppBridgeTest, PagesGetTheAppObject) {
  EXPECT_EQ("object", page_->Run("typeof app"));
  EXPECT_EQ("function,function,function",
            page_->Run("[typeof app.sendMessage, typeof app.setMessageCallback, "
                       "typeof app.removeMessageCallback].join()"));
  // cefQuery is not defined; the query pair exists only under the tbQuery and tbQueryCancel names.
  EXPECT_EQ("undefined", page_->Run("typeof cefQuery"));
  EXPECT_EQ("function,function", page_->Run("[typeof tbQuery, typeof tbQueryCancel].join()"));
}

TEST_F(ClientAppBridgeTest, OnlyDocumentsOfTheBundleGetTheBridge) {
  const struct {
    const char* url;
    bool bridged;
  } cases[] = {
      {"tbres://zip/index.html", true},
      {"TBRES://zip/login.html", true},
      {"http://127.0.0.1:8080/page.html", false},
      {"https://portal.example.com/", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,<p>x</p>", false},
      {"blob:tbres://zip/0b1c", false},
      {"file:///etc/passwd", false},
      {"tbresx://zip/index.html", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto page = Open(9, c.url);
    const std::string expected =
        c.bridged ? "object,function,function" : "undefined,undefined,undefined";
    EXPECT_EQ(expected, page->Run("[typeof app, typeof tbQuery, typeof tbQueryCancel].join()"))
        << c.url;
  }
  // A context without a frame to tell where it came from gets nothing.
  auto page = std::make_unique<PageContext>(new FakeBrowser(9));
  // A null frame gives no URL to check, so the context is left without the bridge.
  app_->OnContextCreated(page->browser().get(), nullptr, page->context());
  EXPECT_EQ("undefined,undefined", page->Run("[typeof app, typeof tbQuery].join()"));
}

// Each call is refused with kInvalid; the last case shows the thrown value is a real Error
// carrying that message.
TEST_F(ClientAppBridgeTest, WrongCallsThrowAndSendNothing) {
  const struct {
    const char* script;
    const char* result;
  } cases[] = {
      {"app.sendMessage()", kInvalid},
      {"app.sendMessage('')", kInvalid},
      {"app.sendMessage(5, [])", kInvalid},
      {"app.sendMessage(new String('x'))", kInvalid},
      {"app.setMessageCallback('x')", kInvalid},
      {"app.setMessageCallback('x', 1)", kInvalid},
      {"app.setMessageCallback(1, function () {})", kInvalid},
      {"app.removeMessageCallback()", kInvalid},
      {"app.removeMessageCallback(3)", kInvalid},
      {"try { app.sendMessage(''); } catch (e) { (e instanceof Error) + ':' + e.message }",
       "true:Invalid method arguments"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, page_->Run(c.script)) << c.script;
  // No refused call may have reached the browser.
  EXPECT_TRUE(page_->browser()->sent.empty());
}

TEST_F(ClientAppBridgeTest, SendMessageWithoutAnArraySendsAnEmptyList) {
  // Only a real array is converted: a missing second argument, a string or an array-like object
  // all give an empty argument list, and a third argument is ignored.
  for (const char* script : {"app.sendMessage('tb.action.a')", "app.sendMessage('tb.action.a', [])",
                             "app.sendMessage('tb.action.a', 'text')",
                             "app.sendMessage('tb.action.a', {0: 1, length: 1})",
                             "app.sendMessage('tb.action.a', [], 'extra')"}) {
    page_->browser()->sent.clear();
    EXPECT_EQ("undefined", page_->Run(script)) << script;
    ASSERT_EQ(1u, page_->browser()->sent.size()) << script;
    // targets records where each message went, which must be the browser process.
    EXPECT_EQ(PID_BROWSER, page_->browser()->targets.back());
    EXPECT_EQ("tb.action.a", Sent(*page_)->GetName());
    EXPECT_EQ(0u, Sent(*page_)->GetArgumentList()->GetSize()) << script;
  }
}

// Each page value maps to one list entry: booleans stay booleans before any number check, nested
// arrays become nested lists, and both null and a plain object become VTYPE_NULL.
TEST_F(ClientAppBridgeTest, PageValuesBecomeArgumentsInV8Precedence) {
  page_->Run("app.sendMessage('tb.action.mixed', [true, 1, 1.5, 'str', [2, [3]], null, {}])");
  ASSERT_TRUE(Sent(*page_));
  CefRefPtr<CefListValue> list = Sent(*page_)->GetArgumentList();
  ASSERT_EQ(7u, list->GetSize());
  EXPECT_EQ(VTYPE_BOOL, list->GetType(0));
  EXPECT_TRUE(list->GetBool(0));
  EXPECT_EQ(VTYPE_INT, list->GetType(1));
  EXPECT_EQ(1, list->GetInt(1));
  EXPECT_EQ(VTYPE_DOUBLE, list->GetType(2));
  EXPECT_EQ(1.5, list->GetDouble(2));
  EXPECT_EQ("str", list->GetString(3));
  ASSERT_EQ(VTYPE_LIST, list->GetType(4));
  EXPECT_EQ(2, list->GetList(4)->GetInt(0));
  ASSERT_EQ(VTYPE_LIST, list->GetList(4)->GetType(1));
  EXPECT_EQ(3, list->GetList(4)->GetList(1)->GetInt(0));
  EXPECT_EQ(VTYPE_NULL, list->GetType(5));
  EXPECT_EQ(VTYPE_NULL, list->GetType(6));
}

// A number becomes VTYPE_INT only when it is whole, inside int32 and not negative zero: 1.0 gives
// INT 1, while 2147483648 (one past the maximum) and -2147483649 stay doubles.
TEST_F(ClientAppBridgeTest, NumbersAreIntegersOnlyWhenV8WouldSaySo) {
  page_->Run(
      "app.sendMessage('n', [3e9, -0, 0, 2147483647, -2147483648, 2147483648, "
      "-2147483649, 1.0, 2.5, NaN, Infinity, 1e-300])");
  ASSERT_TRUE(Sent(*page_));
  CefRefPtr<CefListValue> list = Sent(*page_)->GetArgumentList();
  const struct {
    CefValueType type;
    double value;
  } expected[] = {
      {VTYPE_DOUBLE, 3e9},
      {VTYPE_DOUBLE, -0.0},
      {VTYPE_INT, 0},
      {VTYPE_INT, 2147483647},
      {VTYPE_INT, -2147483648.0},
      {VTYPE_DOUBLE, 2147483648.0},
      {VTYPE_DOUBLE, -2147483649.0},
      {VTYPE_INT, 1},
      {VTYPE_DOUBLE, 2.5},
      {VTYPE_DOUBLE, NAN},
      {VTYPE_DOUBLE, INFINITY},
      {VTYPE_DOUBLE, 1e-300},
  };
  // All twelve values arrive, in order.
  ASSERT_EQ(std::size(expected), list->GetSize());
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i].type, list->GetType(i)) << i;
    if (std::isnan(expected[i].value)) {
      EXPECT_TRUE(std::isnan(list->GetDouble(i))) << i;
    } else {
      EXPECT_EQ(expected[i].value, list->GetDouble(i)) << i;
    }
  }
  // -0 went through as a double so its sign survives; EXPECT_EQ alone cannot tell -0.0 from 0.0.
  EXPECT_TRUE(std::signbit(list->GetDouble(1)));
}

// Values with no list counterpart, including the array hole before 'end', become null rather than
// shortening the list: ten entries in, ten out.
TEST_F(ClientAppBridgeTest, ValuesWithoutACounterpartBecomeNull) {
  page_->Run(
      "app.sendMessage('x', [undefined, function () {}, new Uint8Array(2), "
      "new ArrayBuffer(4), new Date(0), new String('s'), new Number(1), {a: 1}, , 'end'])");
  ASSERT_TRUE(Sent(*page_));
  CefRefPtr<CefListValue> list = Sent(*page_)->GetArgumentList();
  ASSERT_EQ(10u, list->GetSize());
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(VTYPE_NULL, list->GetType(i)) << i;
  EXPECT_EQ("end", list->GetString(9));
}

// Names and strings arrive as UTF-8, including quotes and non-ASCII text.
TEST_F(ClientAppBridgeTest, PageTextArrivesWhole) {
  page_->Run("app.sendMessage('回放.详情', ['中文 \"q\"', 'a\\uD800b', 'x\\u0000y'])");
  ASSERT_TRUE(Sent(*page_));
  EXPECT_EQ("回放.详情", Sent(*page_)->GetName());
  CefRefPtr<CefListValue> list = Sent(*page_)->GetArgumentList();
  EXPECT_EQ("中文 \"q\"", list->GetString(0));
  // A lone surrogate cannot be UTF-8: it is replaced, the rest is kept.
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b",
      list->GetString(1));
  // The embedded NUL keeps the string at three bytes rather than ending it.
  EXPECT_EQ(std::string("x\0y", 3), list->GetString(2));
}

// nest(n) wraps 'leaf' in n arrays; 64 levels is the most the bridge accepts.
TEST_F(ClientAppBridgeTest, NestingIsAllowedTo64LevelsAndNoDeeper) {
  const std::string nest =
      "function nest(levels) { var a = ['leaf']; while (--levels > 0) a = [a]; return a; }";
  page_->Run(nest);
  EXPECT_EQ("undefined", page_->Run("app.sendMessage('deep', nest(64))"));
  ASSERT_EQ(1u, page_->browser()->sent.size());
  int depth = 0;
  // Descends through element 0 until it no longer yields a list, counting one per level.
  for (CefRefPtr<CefListValue> list = Sent(*page_)->GetArgumentList(); list;
       list = list->GetList(0)) {
    ++depth;
  }
  EXPECT_EQ(64, depth);
  // The whole message is within what the wire form carries.
  GVariant* wire = ListValueToVariant(*Sent(*page_)->GetArgumentList());
  EXPECT_NE(nullptr, wire);
  if (wire) g_variant_unref(wire);

  // One level more is refused, and the sent count stays at one.
  EXPECT_EQ(kInvalid, page_->Run("app.sendMessage('deeper', nest(65))"));
  EXPECT_EQ(1u, page_->browser()->sent.size());
}

// An array that contains itself, directly or through another array, is refused before anything is
// sent.
TEST_F(ClientAppBridgeTest, ArraysThatHoldThemselvesAreRefused) {
  EXPECT_EQ(kInvalid, page_->Run("var a = [1]; a.push(a); app.sendMessage('cycle', a)"));
  EXPECT_EQ(kInvalid, page_->Run("var b = [1], c = [b]; b.push(c); app.sendMessage('cycle', [c])"));
  // The same array twice, side by side, is no cycle.
  EXPECT_EQ("undefined", page_->Run("var d = [1]; app.sendMessage('twice', [d, d])"));
  ASSERT_EQ(1u, page_->browser()->sent.size());
  // The second copy is converted in full, not replaced by null.
  EXPECT_EQ(1, Sent(*page_)->GetArgumentList()->GetList(1)->GetInt(0));
}

// Arrays with a huge length but no elements are refused, at the top level and nested; converting
// them element by element would build millions of null entries.
TEST_F(ClientAppBridgeTest, HugeSparseArraysAreRefusedNotAllocated) {
  EXPECT_EQ(kInvalid, page_->Run("var s = []; s.length = 4e9; app.sendMessage('sparse', s)"));
  EXPECT_EQ(kInvalid, page_->Run("var t = []; t.length = 2e6; app.sendMessage('sparse', [[], t])"));
  EXPECT_TRUE(page_->browser()->sent.empty());
}

// An exception while reading an element refuses the whole message instead of sending part of it.
TEST_F(ClientAppBridgeTest, AThrowingGetterStopsTheMessage) {
  EXPECT_EQ(
      kInvalid,
      page_->Run("var g = [1, 2]; Object.defineProperty(g, 1, {get: function () { throw 7; }});"
                 "app.sendMessage('getter', g)"));
  EXPECT_TRUE(page_->browser()->sent.empty());
}

// Incoming list values become page values of the matching kind; int -3 and double 0.25 both arrive
// as numbers.
TEST_F(ClientAppBridgeTest, MessagesReachTheRegisteredFunctionWithNameAndArguments) {
  page_->Run(
      "var got = null; app.setMessageCallback('tb.action.reply', function (name, args) {"
      "  got = [name, args]; return true; })");
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.reply");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetBool(0, false);
  args->SetInt(1, -3);
  args->SetDouble(2, 0.25);
  args->SetString(3, "回放");
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetInt(0, 1);
  nested->SetNull(1);
  args->SetList(4, nested);
  args->SetNull(5);
  EXPECT_TRUE(Deliver(*page_, message));
  EXPECT_EQ("[\"tb.action.reply\",[false,-3,0.25,\"回放\",[1,null],null]]",
            page_->Run("JSON.stringify(got)"));
  // Both the argument list and the nested list arrive as real arrays, not array-like objects.
  EXPECT_EQ("true", page_->Run("Array.isArray(got[1]) && Array.isArray(got[1][4])"));
}

TEST_F(ClientAppBridgeTest, DictionariesAndBytesFromTheWireArriveAsNull) {
  page_->Run("var got; app.setMessageCallback('m', function (name, args) { got = args; })");
  // Builds a wire array of variants by hand, holding a dictionary, a bytestring and an int32,
  // since a CefListValue built in code would hold none of the first two.
  GVariantBuilder entries;
  g_variant_builder_init(&entries, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&entries, "v", g_variant_new_parsed("{'k': <1>}"));
  g_variant_builder_add(&entries, "v", g_variant_new_bytestring("raw"));
  g_variant_builder_add(&entries, "v", g_variant_new_int32(4));
  GVariant* wire = g_variant_ref_sink(g_variant_builder_end(&entries));
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("m");
  // ReadListValue fills the message's arguments from the wire form; the variant can be released
  // right after.
  ReadListValue(wire, *message->GetArgumentList());
  g_variant_unref(wire);
  Deliver(*page_, message);
  EXPECT_EQ("[null,null,4]", page_->Run("JSON.stringify(got)"));
}

// Only the boolean true counts as handled; truthy strings, numbers, no return and a thrown error
// do not.
TEST_F(ClientAppBridgeTest, OnlyATrueResultMarksTheMessageHandled) {
  const struct {
    const char* body;
    bool handled;
  } cases[] = {
      {"return true;", true},
      {"return false;", false},
      {"return 'yes';", false},
      {"return 1;", false},
      {"", false},
      {"throw new Error('x');", false},
  };
  for (const auto& c : cases) {
    page_->Run(std::string("app.setMessageCallback('h', function () { ") + c.body + " })");
    EXPECT_EQ(c.handled, Deliver(*page_, CefProcessMessage::Create("h"))) << c.body;
    // An error thrown in the callback must not be left pending on the page's context.
    EXPECT_EQ(nullptr, jsc_context_get_exception(page_->js())) << c.body;
  }
}

// A registration for another name does not catch the message.
TEST_F(ClientAppBridgeTest, UnregisteredNamesAreNotHandled) {
  EXPECT_FALSE(Deliver(*page_, CefProcessMessage::Create("nobody")));
  page_->Run("app.setMessageCallback('somebody', function () { return true; })");
  EXPECT_FALSE(Deliver(*page_, CefProcessMessage::Create("nobody")));
}

// remove answers whether a function was registered under the name, and after removal the name is
// no longer handled.
TEST_F(ClientAppBridgeTest, RemoveAnswersWhetherThereWasOne) {
  EXPECT_EQ("false", page_->Run("app.removeMessageCallback('r')"));
  page_->Run("app.setMessageCallback('r', function () { return true; })");
  EXPECT_EQ("true", page_->Run("app.removeMessageCallback('r')"));
  EXPECT_EQ("false", page_->Run("app.removeMessageCallback('r')"));
  EXPECT_FALSE(Deliver(*page_, CefProcessMessage::Create("r")));
}

// Registering a name again replaces the earlier function rather than adding a second.
TEST_F(ClientAppBridgeTest, ALaterRegistrationReplacesTheEarlier) {
  page_->Run(
      "var which = ''; app.setMessageCallback('r', function () { which += 'a'; return true; });"
      "app.setMessageCallback('r', function () { which += 'b'; return true; })");
  Deliver(*page_, CefProcessMessage::Create("r"));
  EXPECT_EQ("b", page_->Run("which"));
}

// The callback removes its own registration mid-call and returns remove's true, so the first
// delivery counts as handled and the second finds nothing.
TEST_F(ClientAppBridgeTest, AFunctionMayRemoveItselfWhileRunning) {
  page_->Run(
      "var calls = 0; app.setMessageCallback('once', function () {"
      "  calls++; return app.removeMessageCallback('once'); })");
  EXPECT_TRUE(Deliver(*page_, CefProcessMessage::Create("once")));
  EXPECT_FALSE(Deliver(*page_, CefProcessMessage::Create("once")));
  EXPECT_EQ("1", page_->Run("calls"));
}

// Registrations are kept per browser: ids 8 and 7 each have their own 'same'.
TEST_F(ClientAppBridgeTest, EachBrowserGetsOnlyItsOwnMessages) {
  other_ = Open(8);
  page_->Run("var got = 0; app.setMessageCallback('same', function () { got++; return true; })");
  other_->Run("var got = 0; app.setMessageCallback('same', function () { got++; return true; })");
  EXPECT_TRUE(Deliver(*other_, CefProcessMessage::Create("same")));
  EXPECT_EQ("0", page_->Run("got"));
  EXPECT_EQ("1", other_->Run("got"));
  // Removing in one browser leaves the other's.
  EXPECT_EQ("true", page_->Run("app.removeMessageCallback('same')"));
  EXPECT_TRUE(Deliver(*other_, CefProcessMessage::Create("same")));
  EXPECT_FALSE(Deliver(*page_, CefProcessMessage::Create("same")));
}

// Opening browser 7 again after the release stands for a reload of the same browser.
TEST_F(ClientAppBridgeTest, AReleasedDocumentsFunctionsAreDropped) {
  page_->Run(
      "var stale = 0; app.setMessageCallback('tb.action.x', function () { stale++; return true; "
      "})");
  Release(*page_);
  // The reloaded document registers nothing; the old one must not be called.
  other_ = Open(7);
  EXPECT_FALSE(Deliver(*other_, CefProcessMessage::Create("tb.action.x")));
  // The released document's counter shows its function was never called.
  EXPECT_EQ("0", page_->Run("stale"));
  // A new registration works as ever.
  other_->Run("app.setMessageCallback('tb.action.x', function () { return true; })");
  EXPECT_TRUE(Deliver(*other_, CefProcessMessage::Create("tb.action.x")));
}

// send and set are taken before the release, so the functions themselves are still reachable
// afterwards.
TEST_F(ClientAppBridgeTest, AReleasedDocumentCanNeitherSendNorRegister) {
  page_->Run("var send = app.sendMessage, set = app.setMessageCallback;");
  Release(*page_);
  // After release both return undefined, send nothing, and leave no registration for the new
  // document to find.
  EXPECT_EQ("undefined", page_->Run("send('late', [])"));
  EXPECT_EQ("undefined", page_->Run("set('late', function () { return true; })"));
  EXPECT_TRUE(page_->browser()->sent.empty());
  other_ = Open(7);
  EXPECT_FALSE(Deliver(*other_, CefProcessMessage::Create("late")));
}

// SetList writes a CefListValue into an existing JavaScriptCore array of the context given,
// without any client_app.
TEST(ClientAppValuesTest, ListsBecomeArraysOfTheTargetContext) {
  JSCContext* js = jsc_context_new();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "a");
  // Growing the list to three leaves two unset entries, which come out as null.
  list->SetSize(3);
  JSCValue* array = jsc_value_new_array(js, G_TYPE_NONE);
  SetList(list, array);
  jsc_context_set_value(js, "converted", array);
  JSCValue* text = jsc_context_evaluate(js, "JSON.stringify(converted)", -1);
  char* chars = jsc_value_to_string(text);
  EXPECT_STREQ("[\"a\",null,null]", chars);
  g_free(chars);
  g_object_unref(text);
  g_object_unref(array);
  g_object_unref(js);
}

}  // namespace
