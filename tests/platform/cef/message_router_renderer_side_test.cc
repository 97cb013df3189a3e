/*
 * Exercises the renderer-side router against a JavaScript context held by PageContext over a
 * FakeBrowser. SetUp creates the router and opens one page for browser 3, giving its context
 * tbQuery and tbQueryCancel through OnContextCreated. Scripts run in a page send tbQueryMsg
 * messages, which the fake browser records. Answer and Fail feed replies back as if they came from
 * the browser process, so the page's callbacks append to its log array. The tests cover argument
 * checking, the functions' property flags, id numbering, how successes and failures end queries,
 * cancels, releasing a context and callbacks that throw.
 */
#include "platform/cef/renderer/cef_message_router_renderer_side.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/cef/page_context.h"

namespace {

class RouterRendererSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CefMessageRouterConfig config;
    config.js_query_function = "tbQuery";
    config.js_cancel_function = "tbQueryCancel";
    router_ = CefMessageRouterRendererSide::Create(config);
    ASSERT_TRUE(router_);
    page_ = Open(3);
  }

  std::unique_ptr<PageContext> Open(int browser_id) {
    // Each context passed to OnContextCreated gets the next context id from the router, so a
    // second page opened for browser 3 gets context id 2.
    auto page = std::make_unique<PageContext>(new FakeBrowser(browser_id));
    router_->OnContextCreated(page->browser().get(), nullptr, page->context());
    return page;
  }

  void Release(PageContext& page) {
    // The router is told first, while the context can still be used, and only then is the context
    // invalidated.
    router_->OnContextReleased(page.browser().get(), nullptr, page.context());
    page.context()->Invalidate();
  }

  // Answers as the browser process would.
  bool Answer(PageContext& page, int context_id, int request_id, const std::string& response) {
    // A success is laid out as context id, request id, true, then the response text at index 3.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tbQueryMsg");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, context_id);
    args->SetInt(1, request_id);
    args->SetBool(2, true);
    args->SetString(3, response);
    return router_->OnProcessMessageReceived(page.browser().get(), PID_BROWSER, message);
  }
  bool Fail(PageContext& page, int context_id, int request_id, int code, const std::string& text) {
    // A failure is laid out as context id, request id, false, then an integer code at index 3 and
    // text at index 4.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tbQueryMsg");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, context_id);
    args->SetInt(1, request_id);
    args->SetBool(2, false);
    args->SetInt(3, code);
    args->SetString(4, text);
    return router_->OnProcessMessageReceived(page.browser().get(), PID_BROWSER, message);
  }

  // Renders a message the same way as the browser-side test does: its name, then its arguments
  // joined by commas, with ints bare, bools as true or false and strings quoted.
  static std::string Describe(CefRefPtr<CefProcessMessage> message) {
    std::string text = message->GetName();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (size_t i = 0; i < args->GetSize(); ++i) {
      text += i == 0 ? " " : ",";
      switch (args->GetType(i)) {
        case VTYPE_INT:
          text += std::to_string(args->GetInt(i));
          break;
        case VTYPE_BOOL:
          text += args->GetBool(i) ? "true" : "false";
          break;
        case VTYPE_STRING:
          text += "'" + args->GetString(i) + "'";
          break;
        default:
          text += "?";
          break;
      }
    }
    return text;
  }
  std::string LastSent(PageContext& page) {
    // Returns an empty string when the page has sent nothing.
    return page.browser()->sent.empty() ? "" : Describe(page.browser()->sent.back());
  }

  // ask returns the id that tbQuery gives back. Each answer is appended to log as 'ok:text' or
  // 'fail:code:text', so a test reads the outcomes with log.join.
  static constexpr char kQuery[] =
      "var log = [];"
      "function ask(request, persistent) {"
      "  return tbQuery({request: request, persistent: !!persistent,"
      "    onSuccess: function (r) { log.push('ok:' + r); },"
      "    onFailure: function (c, m) { log.push('fail:' + c + ':' + m); }});"
      "}";

  CefRefPtr<CefMessageRouterRendererSide> router_;
  std::unique_ptr<PageContext> page_;
};

TEST_F(RouterRendererSideTest, WrongCallsThrowTheRoutersTexts) {
  // Each expected result is the thrown message as page_->Run reports it, with a 'throws: ' prefix.
  const std::string kObject = "throws: Invalid arguments; expecting a single object";
  const std::string kRequest =
      "throws: Invalid arguments; object member 'request' is required and must have type string";
  const struct {
    const char* script;
    std::string result;
  } cases[] = {
      {"tbQuery()", kObject},
      {"tbQuery('getUrl:x')", kObject},
      {"tbQuery(null)", kObject},
      {"tbQuery({request: 'a'}, {})", kObject},
      {"tbQuery({})", kRequest},
      {"tbQuery({request: 5})", kRequest},
      {"tbQuery({request: 'a', onSuccess: 1})",
       "throws: Invalid arguments; object member 'onSuccess' must have type function"},
      {"tbQuery({request: 'a', onFailure: 'x'})",
       "throws: Invalid arguments; object member 'onFailure' must have type function"},
      {"tbQuery({request: 'a', persistent: 1})",
       "throws: Invalid arguments; object member 'persistent' must have type boolean"},
      {"tbQuery({request: 'a', onSuccess: undefined})",
       "throws: Invalid arguments; object member 'onSuccess' must have type function"},
      {"tbQueryCancel()", "throws: Invalid arguments; expecting a single integer"},
      {"tbQueryCancel(1.5)", "throws: Invalid arguments; expecting a single integer"},
      {"tbQueryCancel(-0)", "throws: Invalid arguments; expecting a single integer"},
      {"tbQueryCancel('1')", "throws: Invalid arguments; expecting a single integer"},
      {"tbQueryCancel(1, 2)", "throws: Invalid arguments; expecting a single integer"},
  };
  // A second argument, an explicit undefined callback, a non-boolean persistent, a fractional
  // number, -0 and a numeric string are all rejected. No rejected call sends any message.
  for (const auto& c : cases) EXPECT_EQ(c.result, page_->Run(c.script)) << c.script;
  EXPECT_TRUE(page_->browser()->sent.empty());
}

TEST_F(RouterRendererSideTest, TheFunctionsCannotBeReplacedOrSeen) {
  // tbQuery is a non-writable, non-enumerable, non-configurable property of the global object. So
  // assignment and delete leave both functions in place, Object.keys does not list tbQuery, and
  // only the configured names exist, not cefQuery.
  EXPECT_EQ("false,false,false",
            page_->Run("var d = Object.getOwnPropertyDescriptor(this, 'tbQuery');"
                       "[d.writable, d.enumerable, d.configurable].join()"));
  EXPECT_EQ("function", page_->Run("tbQuery = 1; delete tbQueryCancel; typeof tbQueryCancel"));
  EXPECT_EQ("function", page_->Run("typeof tbQuery"));
  EXPECT_EQ("false", page_->Run("Object.keys(this).indexOf('tbQuery') >= 0"));
  EXPECT_EQ("undefined", page_->Run("typeof cefQuery"));
}

TEST_F(RouterRendererSideTest, QueriesGoOutWithIdsFromOne) {
  page_->Run(kQuery);
  // The first query of context 1 gets request id 1. It goes out as context id, request id, request
  // text and persistent flag, addressed to the browser process.
  EXPECT_EQ("1", page_->Run("ask('getUrl:http://127.0.0.1/')"));
  EXPECT_EQ("tbQueryMsg 1,1,'getUrl:http://127.0.0.1/',false", LastSent(*page_));
  EXPECT_EQ(PID_BROWSER, page_->browser()->targets.back());
  EXPECT_EQ("2", page_->Run("ask('isFileExist:/tmp', true)"));
  EXPECT_EQ("tbQueryMsg 1,2,'isFileExist:/tmp',true", LastSent(*page_));
  // Callbacks are optional.
  EXPECT_EQ("3", page_->Run("tbQuery({request: 'x'})"));
  // All three queries are unanswered, so all three are pending for this browser and context.
  EXPECT_EQ(3, router_->GetPendingCount(page_->browser().get(), page_->context()));
}

TEST_F(RouterRendererSideTest, ASuccessEndsAQueryAndAFailureAlways) {
  page_->Run(kQuery);
  page_->Run("ask('a'); ask('b'); ask('c', true)");
  // The non-persistent query 1 ends at 'first', so 'again' is claimed but dropped. Query 2 ends at
  // its failure. The persistent query 3 takes p1 and p2, ends at the failure with code 0, and
  // drops p3.
  EXPECT_TRUE(Answer(*page_, 1, 1, "first"));
  EXPECT_TRUE(Answer(*page_, 1, 1, "again"));  // over: dropped
  EXPECT_TRUE(Fail(*page_, 1, 2, -1, "The query has been canceled"));
  EXPECT_TRUE(Answer(*page_, 1, 3, "p1"));
  EXPECT_TRUE(Answer(*page_, 1, 3, "p2"));
  EXPECT_TRUE(Fail(*page_, 1, 3, 0, "用户取消"));
  EXPECT_TRUE(Answer(*page_, 1, 3, "p3"));
  EXPECT_EQ("ok:first|fail:-1:The query has been canceled|ok:p1|ok:p2|fail:0:用户取消",
            page_->Run("log.join('|')"));
  // All three queries have ended, so none are pending for the browser.
  EXPECT_EQ(0, router_->GetPendingCount(page_->browser().get(), nullptr));
}

TEST_F(RouterRendererSideTest, AnswersForOtherBrowsersOrContextsAreDropped) {
  page_->Run(kQuery);
  page_->Run("ask('a')");
  std::unique_ptr<PageContext> other = Open(4);
  // The ids are right but the browser is wrong, and the next answer names a context that page_
  // does not have. Both are claimed yet reach no callback, and the query stays pending.
  EXPECT_TRUE(Answer(*other, 1, 1, "wrong browser"));
  EXPECT_TRUE(Answer(*page_, 2, 1, "wrong context"));
  EXPECT_EQ("", page_->Run("log.join('|')"));
  EXPECT_EQ(1, router_->GetPendingCount(page_->browser().get(), nullptr));
}

TEST_F(RouterRendererSideTest, MalformedAnswersAreTakenAndDropped) {
  page_->Run(kQuery);
  page_->Run("ask('a')");
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tbQueryMsg");
  message->GetArgumentList()->SetInt(0, 1);
  message->GetArgumentList()->SetInt(1, 1);
  message->GetArgumentList()->SetString(2, "not a bool");
  message->GetArgumentList()->SetString(3, "x");
  // A non-boolean at index 2 is dropped, and so is a success whose payload is an int. Both are
  // claimed, neither ends the query, and a message with an unrelated name returns false.
  EXPECT_TRUE(router_->OnProcessMessageReceived(page_->browser().get(), PID_BROWSER, message));
  message->GetArgumentList()->SetBool(2, true);
  message->GetArgumentList()->SetInt(3, 5);  // a success must carry text
  EXPECT_TRUE(router_->OnProcessMessageReceived(page_->browser().get(), PID_BROWSER, message));
  EXPECT_FALSE(router_->OnProcessMessageReceived(page_->browser().get(), PID_BROWSER,
                                                 CefProcessMessage::Create("tb.action.other")));
  EXPECT_EQ("", page_->Run("log.join('|')"));
  EXPECT_EQ(1, router_->GetPendingCount(page_->browser().get(), nullptr));
}

TEST_F(RouterRendererSideTest, CancelEndsOnePendingQueryOfThisDocument) {
  page_->Run(kQuery);
  page_->Run("ask('a'); ask('b')");
  // Canceling a pending id returns true and sends one cancel message. Repeating it, using id 0 or
  // using an unknown id returns false and sends nothing. The canceled query's late answer is
  // dropped, and the other query is still answered.
  EXPECT_EQ("true", page_->Run("tbQueryCancel(2)"));
  EXPECT_EQ("tbQueryCancelMsg 1,2", LastSent(*page_));
  const size_t sent = page_->browser()->sent.size();
  EXPECT_EQ("false", page_->Run("tbQueryCancel(2)"));
  EXPECT_EQ("false", page_->Run("tbQueryCancel(0)"));
  EXPECT_EQ("false", page_->Run("tbQueryCancel(99)"));
  EXPECT_EQ(sent, page_->browser()->sent.size());
  EXPECT_TRUE(Answer(*page_, 1, 2, "late"));
  EXPECT_TRUE(Answer(*page_, 1, 1, "kept"));
  EXPECT_EQ("ok:kept", page_->Run("log.join('|')"));
}

TEST_F(RouterRendererSideTest, ReleasingADocumentCancelsItsQueries) {
  page_->Run(kQuery);
  page_->Run("ask('a', true)");
  Release(*page_);
  // Releasing a context with a pending query sends a single cancel with request id 0 for context
  // 1, and the persistent query's later answer reaches nobody.
  EXPECT_EQ("tbQueryCancelMsg 1,0", LastSent(*page_));
  EXPECT_TRUE(Answer(*page_, 1, 1, "too late"));
  EXPECT_EQ("", page_->Run("log.join('|')"));

  // A document that never queried sends nothing when it goes.
  std::unique_ptr<PageContext> quiet = Open(5);
  Release(*quiet);
  EXPECT_TRUE(quiet->browser()->sent.empty());
}

TEST_F(RouterRendererSideTest, ContextsGetTheirOwnIds) {
  std::unique_ptr<PageContext> other = Open(3);
  page_->Run("tbQuery({request: 'a'})");
  other->Run("tbQuery({request: 'b'})");
  page_->Run("tbQuery({request: 'c'})");
  // The context ids differ (1 and 2), while the request ids keep counting across both contexts of
  // browser 3: 1, 2, 3.
  EXPECT_EQ("tbQueryMsg 1,1,'a',false", Describe(page_->browser()->sent[0]));
  EXPECT_EQ("tbQueryMsg 2,2,'b',false", Describe(other->browser()->sent[0]));
  EXPECT_EQ("tbQueryMsg 1,3,'c',false", Describe(page_->browser()->sent[1]));
}

TEST_F(RouterRendererSideTest, ACallbackThatThrowsLeavesNoExceptionBehind) {
  page_->Run("tbQuery({request: 'a', onSuccess: function () { throw new Error('page bug'); }})");
  // The answer is still claimed although the page callback throws. The context is left with no
  // pending exception, and the next query gets id 2 as usual.
  EXPECT_TRUE(Answer(*page_, 1, 1, "x"));
  EXPECT_EQ(nullptr, jsc_context_get_exception(page_->js()));
  EXPECT_EQ("2", page_->Run("tbQuery({request: 'b'})"));
}

}  // namespace
