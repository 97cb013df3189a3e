/*
 * Exercises the browser-side message router directly, with no page. The fixture builds tbQueryMsg
 * and tbQueryCancelMsg messages laid out as the renderer sends them, feeds them to
 * OnProcessMessageReceived for a FakeBrowser, and reads back what the router sent in reply.
 * KeepingHandler takes requests that start with its prefix and keeps each callback, so a test
 * decides when and how to answer. An answer given through a callback shows up in Sent only after
 * Settle has run the UI loop. The tests cover handler order, single and persistent answers,
 * answers from other threads, page cancels, handler removal, closed or crashed pages, malformed
 * messages and query id numbering.
 */
#include "platform/cef/cef_message_router.h"

#include <glib.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/cef_task.h"
#include "tests/platform/cef/fake_browser.h"

namespace {

// A handler that takes requests beginning with its prefix and keeps their
// callbacks for the test to answer.
class KeepingHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  explicit KeepingHandler(const std::string& prefix) : prefix_(prefix) {}

  bool OnQuery(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/, int64_t query_id,
               const std::string& request, bool persistent,
               CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    // Every request is recorded before the prefix check, so asked also shows handlers that
    // declined.
    asked.push_back(request);
    // The prefix comparison is case-sensitive, and a request shorter than the prefix never
    // matches.
    if (request.compare(0, prefix_.size(), prefix_) != 0) return false;
    query_ids.push_back(query_id);
    persistent_flags.push_back(persistent);
    callbacks.push_back(callback);
    // With answer_at_once set, the handler answers from inside OnQuery, before the router has
    // finished taking the query.
    if (answer_at_once) callback->Success("at once");
    return true;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                       int64_t query_id) override {
    canceled.push_back(query_id);
  }

  bool answer_at_once = false;
  std::vector<std::string> asked;
  std::vector<int64_t> query_ids;
  std::vector<bool> persistent_flags;
  std::vector<CefRefPtr<CefMessageRouterBrowserSide::Callback>> callbacks;
  std::vector<int64_t> canceled;

 private:
  const std::string prefix_;
};

class RouterBrowserSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CefMessageRouterConfig config;
    // These names set the page functions, and the router's messages are then named tbQueryMsg and
    // tbQueryCancelMsg, the names Query and CancelMessage build.
    config.js_query_function = "tbQuery";
    config.js_cancel_function = "tbQueryCancel";
    router_ = CefMessageRouterBrowserSide::Create(config);
    ASSERT_TRUE(router_);
    // Browser 11 is the default target for Query and Sent and the only target of CancelMessage.
    browser_ = new FakeBrowser(11);
  }
  void TearDown() override {
    // The handlers are fixture members, so they are taken off the router before they are
    // destroyed. Removing a handler that was never added only returns false.
    router_->RemoveHandler(&handler_);
    router_->RemoveHandler(&second_);
    cef_internal::ShutdownTaskRunners();
  }

  bool Query(int context_id, int request_id, const std::string& request, bool persistent,
             CefRefPtr<FakeBrowser> browser = nullptr) {
    // The arguments are context id, request id, request text and persistent flag at indices 0 to
    // 3. A null browser means browser_.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tbQueryMsg");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, context_id);
    args->SetInt(1, request_id);
    args->SetString(2, request);
    args->SetBool(3, persistent);
    return router_->OnProcessMessageReceived(browser ? browser.get() : browser_.get(), PID_RENDERER,
                                             message);
  }
  bool CancelMessage(int context_id, int request_id) {
    // A request id of 0 cancels every query of that context.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tbQueryCancelMsg");
    message->GetArgumentList()->SetInt(0, context_id);
    message->GetArgumentList()->SetInt(1, request_id);
    return router_->OnProcessMessageReceived(browser_.get(), PID_RENDERER, message);
  }

  // Runs the UI loop until nothing is left to do.
  static void Settle() {
    // Called with FALSE, g_main_context_iteration never blocks and returns whether it dispatched
    // anything, so the loop stops once no work is left.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::vector<std::string> Sent(CefRefPtr<FakeBrowser> browser = nullptr) {
    // Each message is rendered as its name followed by its arguments joined by commas: ints bare,
    // bools as true or false, strings in quotes. A success reads as context, request, true, text,
    // and a failure as context, request, false, code, text. For example: "tbQueryMsg
    // 1,1,true,'body'".
    std::vector<std::string> texts;
    for (const auto& message : (browser ? browser : browser_)->sent) {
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
      texts.push_back(text);
    }
    return texts;
  }

  CefRefPtr<CefMessageRouterBrowserSide> router_;
  CefRefPtr<FakeBrowser> browser_;
  // handler_ takes only getUrl: requests and second_ takes only OpenFile: requests.
  KeepingHandler handler_{"getUrl:"};
  KeepingHandler second_{"OpenFile:"};
};

TEST_F(RouterBrowserSideTest, AQueryNobodyTakesFailsAsCanceled) {
  EXPECT_TRUE(Query(1, 1, "anything", false));  // no handler at all
  router_->AddHandler(&handler_, false);
  EXPECT_TRUE(Query(1, 2, "geturl:x", false));  // command names are exact
  EXPECT_EQ((std::vector<std::string>{"tbQueryMsg 1,1,false,-1,'The query has been canceled'",
                                      "tbQueryMsg 1,2,false,-1,'The query has been canceled'"}),
            Sent());
  // The failure goes back to the renderer process.
  EXPECT_EQ(PID_RENDERER, browser_->targets.back());
}

TEST_F(RouterBrowserSideTest, HandlersAreAskedInOrderUntilOneTakesIt) {
  router_->AddHandler(&handler_, false);
  // Adding the same handler again is refused. second_ declines the getUrl: request, and handler_
  // takes it.
  EXPECT_FALSE(router_->AddHandler(&handler_, true));
  router_->AddHandler(&second_, true);
  Query(3, 1, "getUrl:http://127.0.0.1/", false);
  EXPECT_EQ((std::vector<std::string>{"getUrl:http://127.0.0.1/"}), second_.asked);
  EXPECT_EQ((std::vector<std::string>{"getUrl:http://127.0.0.1/"}), handler_.asked);
  ASSERT_EQ(1u, handler_.query_ids.size());
  // The router assigns its own query ids, starting from 1.
  EXPECT_EQ(1, handler_.query_ids[0]);
  // A taken query has had no answer yet, so nothing is sent and the query counts as pending for
  // this browser and handler.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(1, router_->GetPendingCount(browser_.get(), &handler_));
}

TEST_F(RouterBrowserSideTest, AnAnswerGivenAtOnceArrivesFromTheLoop) {
  router_->AddHandler(&handler_, false);
  handler_.answer_at_once = true;
  Query(2, 5, "getUrl:a", false);
  // Even an answer given inside OnQuery is not sent until the UI loop runs.
  EXPECT_TRUE(Sent().empty());
  Settle();
  EXPECT_EQ((std::vector<std::string>{"tbQueryMsg 2,5,true,'at once'"}), Sent());
  EXPECT_EQ(0, router_->GetPendingCount(nullptr, nullptr));
}

TEST_F(RouterBrowserSideTest, AQueryTakesOneAnswer) {
  router_->AddHandler(&handler_, false);
  Query(1, 1, "getUrl:a", false);
  Query(1, 2, "getUrl:b", false);
  // A non-persistent query ends at its first answer, whether success or failure. Later calls on
  // the same callback send nothing, and failure text, including a newline, passes through
  // unchanged.
  handler_.callbacks[0]->Success("body");
  handler_.callbacks[0]->Success("twice");
  handler_.callbacks[0]->Failure(-1, "after");
  handler_.callbacks[1]->Failure(-1, "网络错误，访问失败：[7].\n");
  handler_.callbacks[1]->Success("after failure");
  Settle();
  EXPECT_EQ((std::vector<std::string>{"tbQueryMsg 1,1,true,'body'",
                                      "tbQueryMsg 1,2,false,-1,'网络错误，访问失败：[7].\n'"}),
            Sent());
}

TEST_F(RouterBrowserSideTest, APersistentQueryTakesSuccessesUntilAFailure) {
  router_->AddHandler(&handler_, false);
  Query(1, 1, "getUrl:a", true);
  ASSERT_TRUE(handler_.persistent_flags[0]);
  // A persistent query sends every success until a failure ends it, and a code of 0 is accepted.
  // The success after the failure is dropped.
  handler_.callbacks[0]->Success("1");
  handler_.callbacks[0]->Success("2");
  handler_.callbacks[0]->Failure(0, "end");
  handler_.callbacks[0]->Success("3");
  Settle();
  EXPECT_EQ((std::vector<std::string>{"tbQueryMsg 1,1,true,'1'", "tbQueryMsg 1,1,true,'2'",
                                      "tbQueryMsg 1,1,false,0,'end'"}),
            Sent());
}

TEST_F(RouterBrowserSideTest, AnswersFromOtherThreadsArriveOnTheUiThread) {
  router_->AddHandler(&handler_, false);
  Query(1, 1, "getUrl:a", false);
  CefRefPtr<CefMessageRouterBrowserSide::Callback> callback = handler_.callbacks[0];
  // Success is called on another thread and returns without sending; the message appears only
  // after the UI loop runs.
  std::thread worker([callback] { callback->Success("from a worker"); });
  worker.join();
  EXPECT_TRUE(Sent().empty());
  Settle();
  EXPECT_EQ((std::vector<std::string>{"tbQueryMsg 1,1,true,'from a worker'"}), Sent());
}

TEST_F(RouterBrowserSideTest, APageCancelEndsTheQueryQuietly) {
  router_->AddHandler(&handler_, false);
  Query(4, 1, "getUrl:a", false);
  Query(4, 2, "getUrl:b", false);
  Query(5, 3, "getUrl:c", false);
  // Canceling (4,1) reports query 1 to the handler. Canceling (4,0) then ends the rest of context
  // 4 but leaves context 5's query alone. The canceled queries' answers are dropped, and the page
  // receives no failure for them.
  EXPECT_TRUE(CancelMessage(4, 1));
  EXPECT_EQ((std::vector<int64_t>{1}), handler_.canceled);
  EXPECT_TRUE(CancelMessage(4, 0));  // the whole document
  EXPECT_EQ((std::vector<int64_t>{1, 2}), handler_.canceled);
  handler_.callbacks[0]->Success("late");
  handler_.callbacks[2]->Success("kept");
  Settle();
  EXPECT_EQ((std::vector<std::string>{"tbQueryMsg 5,3,true,'kept'"}), Sent());
}

TEST_F(RouterBrowserSideTest, RemovingAHandlerFailsItsQueriesAsCanceled) {
  router_->AddHandler(&handler_, false);
  router_->AddHandler(&second_, false);
  Query(1, 1, "getUrl:a", false);
  Query(1, 2, "OpenFile:t|p|", false);
  // Removal fails the handler's pending query to the page as canceled and also reports it through
  // OnQueryCanceled. A second removal returns false, and second_'s query stays pending.
  EXPECT_TRUE(router_->RemoveHandler(&handler_));
  EXPECT_FALSE(router_->RemoveHandler(&handler_));
  EXPECT_EQ((std::vector<int64_t>{1}), handler_.canceled);
  EXPECT_EQ((std::vector<std::string>{"tbQueryMsg 1,1,false,-1,'The query has been canceled'"}),
            Sent());
  EXPECT_EQ(1, router_->GetPendingCount(browser_.get(), nullptr));
}

TEST_F(RouterBrowserSideTest, AClosedOrCrashedPageEndsItsQueriesQuietly) {
  router_->AddHandler(&handler_, false);
  CefRefPtr<FakeBrowser> other = new FakeBrowser(12);
  Query(1, 1, "getUrl:a", false);
  Query(1, 1, "getUrl:b", false, other);
  // Closing one browser and terminating the other's renderer each end only that browser's queries.
  // The handler is told, but nothing is sent to either page.
  router_->OnBeforeClose(browser_.get());
  EXPECT_EQ((std::vector<int64_t>{1}), handler_.canceled);
  router_->OnRenderProcessTerminated(other.get());
  EXPECT_EQ((std::vector<int64_t>{1, 2}), handler_.canceled);
  handler_.callbacks[0]->Success("late");
  Settle();
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Sent(other).empty());
}

TEST_F(RouterBrowserSideTest, MalformedMessagesAreTakenAndDropped) {
  router_->AddHandler(&handler_, false);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tbQueryMsg");
  message->GetArgumentList()->SetInt(0, 1);
  message->GetArgumentList()->SetString(1, "1");
  // A tbQueryMsg or tbQueryCancelMsg with wrong argument types is claimed with true but never
  // reaches a handler. A message with an unrelated name returns false.
  EXPECT_TRUE(router_->OnProcessMessageReceived(browser_.get(), PID_RENDERER, message));
  CefRefPtr<CefProcessMessage> cancel = CefProcessMessage::Create("tbQueryCancelMsg");
  cancel->GetArgumentList()->SetInt(0, 1);
  EXPECT_TRUE(router_->OnProcessMessageReceived(browser_.get(), PID_RENDERER, cancel));
  EXPECT_FALSE(router_->OnProcessMessageReceived(browser_.get(), PID_RENDERER,
                                                 CefProcessMessage::Create("tb.action.exit")));
  EXPECT_TRUE(handler_.asked.empty());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(RouterBrowserSideTest, QueryIdsAreUniqueAcrossBrowsers) {
  router_->AddHandler(&handler_, false);
  CefRefPtr<FakeBrowser> other = new FakeBrowser(12);
  Query(1, 1, "getUrl:a", false);
  Query(1, 1, "getUrl:a", false, other);
  // The same context and request ids coming from two browsers still get distinct query ids, 1 and
  // 2.
  EXPECT_EQ((std::vector<int64_t>{1, 2}), handler_.query_ids);
}

}  // namespace
