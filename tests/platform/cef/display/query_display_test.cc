/*
 * Drives the tbQuery and tbQueryCancel page functions end to end through a real web view. The
 * native side sends tb.test.ask to the page, and the page issues a query, reports its id with
 * tb.test.asked and reports each answer with tb.test.answer. CommandHandler, added to the
 * browser-side router, answers, fails, keeps or declines each query according to the text before
 * the first colon of the request. SetUp adds the handler and then waits for tb.test.ready before
 * any test asks; TearDown removes the handler before the window is released. The tests cover
 * success, failure, unknown commands, persistent queries, a page cancel and a reload while a query
 * is pending.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "platform/cef/cef_runnable.h"
#include "tests/platform/cef/display/web_view_fixture.h"

namespace web_test {
namespace {

// The page keeps the id of the query tagged 'held'. On tb.test.cancel it calls tbQueryCancel on
// that id twice in a row and reports both results, so a test sees the first cancel take effect and
// the second find nothing.
constexpr char kQueryPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
function ask(tag, request, persistent) {
  return tbQuery({
    request: request,
    persistent: !!persistent,
    onSuccess: function (response) { app.sendMessage('tb.test.answer', [tag, 'ok', response]); },
    onFailure: function (code, text) { app.sendMessage('tb.test.answer', [tag, 'fail', code, text]); }
  });
}
var held = 0;
app.setMessageCallback('tb.test.ask', function (name, args) {
  var id = ask(args[0], args[1], args[2]);
  if (args[0] === 'held') held = id;
  app.sendMessage('tb.test.asked', [args[0], id]);
  return true;
});
app.setMessageCallback('tb.test.cancel', function () {
  app.sendMessage('tb.test.canceled', [tbQueryCancel(held), tbQueryCancel(held)]);
  return true;
});
app.sendMessage('tb.test.ready', []);
</script></body></html>)HTML";

// Answers "echo:" from the file thread, fails "fail:", keeps "hold:" and
// takes nothing else.
class CommandHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t query_id,
               const std::string& request, bool persistent,
               CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    const std::string command = request.substr(0, request.find(':'));
    // When the request has no colon, find returns npos, so command is the whole request, and npos
    // + 1 wraps to 0, so argument is the whole request too. For example, 'nobody:x' gives command
    // 'nobody' and argument 'x'.
    const std::string argument = request.substr(request.find(':') + 1);
    if (command == "echo") {
      // The echo answer is posted to the file thread, so Success runs off the UI thread and after
      // OnQuery has returned. A persistent query gets a second answer with ' again' appended.
      CefPostTask(TID_FILE_USER_BLOCKING, NewCefRunnableFunction([callback, argument, persistent] {
                    callback->Success(argument);
                    if (persistent) callback->Success(argument + " again");
                  }));
      return true;
    }
    if (command == "fail") {
      callback->Failure(5, "bad: " + argument);
      return true;
    }
    // A held query keeps both its id and its callback, so a test can match the id against
    // cancellations and answer the callback after the query has ended.
    if (command == "hold") {
      held_ids.push_back(query_id);
      held.push_back(callback);
      return true;
    }
    // Returning false passes the query on to other handlers. With no other handler, the page
    // receives failure -1 'The query has been canceled'.
    return false;
  }
  // Records every id the router reports as canceled, in order, for comparison with held_ids.
  void OnQueryCanceled(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t query_id) override {
    canceled.push_back(query_id);
  }

  std::vector<int64_t> held_ids;
  std::vector<CefRefPtr<CefMessageRouterBrowserSide::Callback>> held;
  std::vector<int64_t> canceled;
};

class QueryTest : public WebViewTest {
 protected:
  void SetUp() override {
    Server()->Put("/query.html", kQueryPage);
    host_ = Open("tbres:///zip/query.html");
    host_->client->router->AddHandler(&handler_, false);
    // Waiting for tb.test.ready ensures that the page's message callbacks are registered before
    // any test sends tb.test.ask.
    ASSERT_TRUE(RunUntil([&] { return !host_->client->Named("tb.test.ready").empty(); }));
  }
  void TearDown() override {
    host_->client->router->RemoveHandler(&handler_);
    host_.reset();
  }

  void Ask(const std::string& tag, const std::string& request, bool persistent = false) {
    // The tag, request and persistent flag go at indices 0 to 2, matching args[0] to args[2] in
    // the page's tb.test.ask callback. The message goes to the renderer, so the answer arrives
    // asynchronously.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.test.ask");
    message->GetArgumentList()->SetString(0, tag);
    message->GetArgumentList()->SetString(1, request);
    message->GetArgumentList()->SetBool(2, persistent);
    host_->browser()->SendProcessMessage(PID_RENDERER, message);
  }

  // The answers so far, as "tag ok text" or "tag fail code text".
  std::vector<std::string> Answers() {
    std::vector<std::string> answers;
    for (const auto& message : host_->client->Named("tb.test.answer")) {
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      // Index 1 holds 'ok' or 'fail'. A success carries its text at index 2; a failure carries an
      // integer code at index 2 and text at index 3. For example, a failure gives 'f fail 5 bad:
      // input'.
      std::string text = args->GetString(0) + " " + args->GetString(1) + " ";
      text += args->GetString(1) == "ok"
                  ? args->GetString(2)
                  : std::to_string(args->GetInt(2)) + " " + args->GetString(3);
      answers.push_back(text);
    }
    return answers;
  }

  CommandHandler handler_;
  std::unique_ptr<HostWindow> host_;
};

TEST_F(QueryTest, AQuerySucceedsOrFails) {
  Ask("s", "echo:你好");
  // Waiting for each answer before asking again keeps the answers in a known order for the
  // comparison below.
  ASSERT_TRUE(RunUntil([&] { return Answers().size() == 1; }));
  Ask("f", "fail:input");
  ASSERT_TRUE(RunUntil([&] { return Answers().size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"s ok 你好", "f fail 5 bad: input"}), Answers());
  // Query ids count from 1 in the page.
  EXPECT_EQ(1, host_->client->Named("tb.test.asked")[0]->GetArgumentList()->GetInt(1));
  EXPECT_EQ(2, host_->client->Named("tb.test.asked")[1]->GetArgumentList()->GetInt(1));
}

TEST_F(QueryTest, AnUnknownCommandFailsAsCanceled) {
  Ask("u", "nobody:x");
  ASSERT_TRUE(RunUntil([&] { return Answers().size() == 1; }));
  EXPECT_EQ("u fail -1 The query has been canceled", Answers()[0]);
}

TEST_F(QueryTest, OnlyAPersistentQueryHearsMoreThanOnce) {
  Ask("once", "echo:a");
  Ask("many", "echo:b", true);
  ASSERT_TRUE(RunUntil([&] { return Answers().size() == 3; }));
  // The extra wait gives the non-persistent query time to receive a second answer, which must
  // never come. The sort removes any dependence on how the two queries' answers interleave.
  RunFor(200);
  std::vector<std::string> answers = Answers();
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ((std::vector<std::string>{"many ok b", "many ok b again", "once ok a"}), answers);
}

TEST_F(QueryTest, ThePageCancelsAPendingQuery) {
  Ask("held", "hold:1");
  // Waiting until the handler holds the callback ensures the query is pending on the native side
  // before the page cancels it.
  ASSERT_TRUE(RunUntil([&] { return handler_.held.size() == 1; }));
  Send(host_->browser(), "tb.test.cancel");
  ASSERT_TRUE(RunUntil([&] { return !handler_.canceled.empty(); }));
  // The router reports the cancel under the same id it passed to OnQuery.
  EXPECT_EQ(handler_.held_ids, handler_.canceled);
  ASSERT_TRUE(RunUntil([&] { return !host_->client->Named("tb.test.canceled").empty(); }));
  CefRefPtr<CefListValue> results = host_->client->Named("tb.test.canceled")[0]->GetArgumentList();
  // The first tbQueryCancel finds the pending query and returns true; the second finds it already
  // ended and returns false.
  EXPECT_TRUE(results->GetBool(0));
  EXPECT_FALSE(results->GetBool(1));
  // An answer after the cancel reaches nobody.
  handler_.held[0]->Success("too late");
  RunFor(300);
  EXPECT_TRUE(Answers().empty());
}

TEST_F(QueryTest, AReloadEndsTheOldDocumentsQueries) {
  Ask("held", "hold:1", true);
  ASSERT_TRUE(RunUntil([&] { return handler_.held.size() == 1; }));
  // Loading the page again replaces the document. Its pending persistent query is reported as
  // canceled even though the page never called tbQueryCancel.
  host_->browser()->GetMainFrame()->LoadURL("tbres:///zip/query.html");
  // Two ready messages mean the new document has loaded and registered its callbacks.
  ASSERT_TRUE(RunUntil([&] { return host_->client->Named("tb.test.ready").size() == 2; }));
  ASSERT_TRUE(RunUntil([&] { return !handler_.canceled.empty(); }));
  EXPECT_EQ(handler_.held_ids, handler_.canceled);
  handler_.held[0]->Success("for the old document");
  RunFor(300);
  EXPECT_TRUE(Answers().empty());
  // The new document's queries work as ever.
  Ask("s", "echo:new");
  ASSERT_TRUE(RunUntil([&] { return Answers().size() == 1; }));
  EXPECT_EQ("s ok new", Answers()[0]);
}

}  // namespace
}  // namespace web_test
