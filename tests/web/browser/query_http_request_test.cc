// The page's HTTP queries against a server on 127.0.0.1.
#include "web/browser/query_http_request.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/browser/cef_task.h"
#include "tests/platform/cef/common/fake_browser.h"
#include "tests/support/http_test_server.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/process_message_text.h"
#include "tests/support/temp_dir.h"
#include "tests/web/browser/recording_query_callback.h"
#include "web/browser/query_command_handler.h"

namespace {

using namespace std::chrono_literals;
using tb_query_binding::curl_http_request;
using testing_support::HttpReply;
using testing_support::PumpUntil;

// A global gtest environment registered during static initialization, so its SetUp and TearDown
// run once around all tests in the binary.
const auto* const curl_environment =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment());

// No dialog is ever asked for here.
class NoDialogs : public tb_query_binding::FileDialogs {
  void RunFileDialog(CefRefPtr<CefBrowser>, tb_query_binding::FileDialogMode, const std::string&,
                     const std::string&, const std::vector<std::string>&,
                     CefRefPtr<tb_query_binding::DialogCallback>) override {
    // Any dialog request fails the test, since no command here should open one.
    ADD_FAILURE();
  }
  void SelectFolder(CefRefPtr<CefBrowser>, const std::string&, const std::string&,
                    std::function<void(const std::string&)>) override {
    ADD_FAILURE();
  }
};

class MainFrame : public CefFrame {
 public:
  // IsMain returns true so that the navigation in the dropped-answers test is one of the whole
  // page.
  bool IsMain() override { return true; }
  void LoadURL(const std::string&) override {}
  void ExecuteJavaScript(const std::string&, const std::string&, int) override {}
  std::string GetURL() override { return "tbres://zip/index.html"; }

 private:
  IMPLEMENT_REFCOUNTING(MainFrame);
};

// A port nothing listens on: one the system gave and then took back.
std::string RefusedUrl() {
  // The server takes a port and the URL is kept; resetting the server closes the listener, so a
  // request to the URL finds nothing listening.
  auto server = std::make_unique<testing_support::HttpTestServer>();
  const std::string url = server->Url("/gone");
  server.reset();
  return url;
}

class QueryHttpTest : public ::testing::Test {
 protected:
  // A short time-out for the stalled server; the program's stays 30 s.
  static constexpr long kTestTimeoutMs = 700;

  void TearDown() override { cef_internal::ShutdownTaskRunners(); }

  CefRefPtr<RecordingQueryCallback> Ask(const std::string& request) {
    CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
    EXPECT_TRUE(handler_.OnQuery(browser_, nullptr, 1, request, false, callback.get()));
    return callback;
  }
  QueryAnswer Answer(const std::string& request) {
    CefRefPtr<RecordingQueryCallback> callback = Ask(request);
    EXPECT_TRUE(PumpUntil([&] { return callback->count() > 0; })) << request;
    EXPECT_EQ(1u, callback->count());
    return callback->count() ? callback->answers()[0] : QueryAnswer();
  }

  testing_support::HttpTestServer server_;
  testing_support::TempDir dir_;
  CefRefPtr<FakeBrowser> browser_ = new FakeBrowser(5);
  // Built with the short time-out and with dialogs that fail the test if asked for.
  tb_query_binding::Handler handler_{std::make_unique<NoDialogs>(), kTestTimeoutMs};
};

TEST(QueryHttpDefaults, TransfersMayTakeThirtySeconds) {
  EXPECT_EQ(30000, tb_query_binding::kQueryTransferTimeoutMs);
  // The failure text wraps the transfer's code in brackets, e.g. 28 gives "网络错误，访问失败：[28].\n"; the
  // tests below match these texts whole.
  EXPECT_EQ("网络错误，访问失败：[28].\n", curl_http_request::FailureText(28));
}

TEST_F(QueryHttpTest, AnswersByTransferOutcome) {
  const std::string upload = dir_.Child("up.bin");
  // Nineteen bytes with a zero and 0xff inside, so the upload must be sent as binary and not cut
  // at the zero.
  testing_support::WriteFile(upload, std::string("bytes\0\xff of the file", 19));
  server_.SetReply("/ok", HttpReply::Ok("the body"));
  server_.SetReply("/missing", HttpReply::Status(404, "not here"));
  // A 302 whose Location points at /ok; getUrl follows it and answers with that body.
  HttpReply moved = HttpReply::Status(302, "moved");
  moved.headers.push_back({"Location", "/ok"});
  server_.SetReply("/moved", moved);
  server_.SetReply("/broken", HttpReply::Status(500, "broke"));
  server_.SetReply("/created", HttpReply::Status(201, "made"));
  server_.SetReply("/no-content", HttpReply::Status(204));
  // 0xe9 alone is not valid UTF-8 and comes back as U+FFFD.
  server_.SetReply("/latin1", HttpReply::Ok("caf\xe9"));
  // Accepts the request and never answers, so only the time-out ends the transfer.
  server_.SetReply("/stall", HttpReply::Silent());
  // A 500 whose body looks like a success: the status alone decides, so the page gets the failure
  // text, not the body.
  server_.SetReply("/sign-in-refused", HttpReply::Status(500, "{\"ret\":0}"));
  server_.SetReply("/endless", HttpReply::Endless());
  HttpReply dripping = HttpReply::Dripping(50);
  server_.SetReply("/dripping", dripping);

  const struct {
    std::string request;
    bool success;
    int code;
    std::string text;
  } cases[] = {
      {"getUrl:" + server_.Url("/ok"), true, 0, "the body"},
      // An error page is no answer: the page could not tell it from one.
      {"getUrl:" + server_.Url("/missing"), false, -1, "网络错误，访问失败：[0].\n"},
      {"getUrl:" + server_.Url("/moved"), true, 0, "the body"},
      {"getUrl:" + server_.Url("/latin1"), true, 0, "caf\xef\xbf\xbd"},
      {"postUrl:" + server_.Url("/missing") + "|x", false, -1, "网络错误，访问失败：[0].\n"},
      {"postUrl:" + server_.Url("/sign-in-refused") + "|x", false, -1,
       "网络错误，访问失败：[0].\n"},
      // A body without end is cut off at the answer's limit.
      {"getUrl:" + server_.Url("/endless"), false, -1, "网络错误，访问失败：[63].\n"},
      {"postUrl:" + server_.Url("/endless") + "|x", false, -1, "网络错误，访问失败：[63].\n"},
      {"postFile:" + server_.Url("/endless") + "|id|" + upload, false, -1,
       "网络错误，访问失败：[63].\n"},
      // A file's post has no limit on its whole time, only on a trickle.
      {"postFile:" + server_.Url("/dripping") + "|id|" + upload, false, -1,
       "网络错误，访问失败：[28].\n"},
      {"postFile:" + server_.Url("/stall") + "|id|" + upload, false, -1,
       "网络错误，访问失败：[28].\n"},
      {"postFile:" + server_.Url("/ok") + "|id|" + upload, true, 0, "the body"},
      {"postFile:" + server_.Url("/broken") + "|id|" + upload, false, -1,
       "网络错误，访问失败：[0].\n"},
      {"postFile:" + server_.Url("/missing") + "|id|" + upload, false, -1,
       "网络错误，访问失败：[0].\n"},
      // A file's post is taken only with status 200, where other requests take any 2xx.
      {"getUrl:" + server_.Url("/created"), true, 0, "made"},
      {"postFile:" + server_.Url("/created") + "|id|" + upload, false, -1,
       "网络错误，访问失败：[0].\n"},
      {"postFile:" + server_.Url("/no-content") + "|id|" + upload, false, -1,
       "网络错误，访问失败：[0].\n"},
      {"getUrl:" + RefusedUrl(), false, -1, "网络错误，访问失败：[7].\n"},
      {"postFile:" + server_.Url("/ok") + "|id|" + dir_.Child("no such file"), false, -1,
       "网络错误，访问失败：[26].\n"},
      {"getUrl:" + server_.Url("/stall"), false, -1, "网络错误，访问失败：[28].\n"},
  };
  // Transfer failures carry code -1 and successes code 0; on_ui_thread checks that each answer is
  // delivered on the UI thread.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const QueryAnswer answer = Answer(c.request);
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(c.code, answer.code);
    EXPECT_EQ(c.text, answer.text);
    EXPECT_TRUE(answer.on_ui_thread);
  }
}

// The sign-in page posts the account and password through postUrl: over
// https they reach only a server whose certificate verifies for its name,
// and a refusal says so the way every failed transfer does.
TEST_F(QueryHttpTest, HttpsQueriesReachOnlyAServerWhoseCertificateVerifies) {
  const std::string upload = dir_.Child("up.bin");
  testing_support::WriteFile(upload, "the file");
  const struct {
    const char* label;
    testing_support::ServerCertificate certificate;
    bool reached;
  } servers[] = {
      {"trusted", testing_support::ServerCertificate::kTrusted, true},
      {"self-signed", testing_support::ServerCertificate::kSelfSigned, false},
      {"for another host", testing_support::ServerCertificate::kOtherHost, false},
  };
  // The program's own time limit: a handshake on a loaded machine is no
  // failure of the check.
  tb_query_binding::Handler handler{std::make_unique<NoDialogs>(),
                                    tb_query_binding::kQueryTransferTimeoutMs};
  for (const auto& server : servers) {
    SCOPED_TRACE(server.label);
    // A new HTTPS server per certificate kind, closed when it leaves scope at the end of the
    // iteration.
    testing_support::HttpTestServer secure(server.certificate);
    secure.SetReply("/client/login", HttpReply::Ok("{\"ret\":0}"));
    for (const std::string& request :
         {"getUrl:" + secure.Url("/client/login"),
          "postUrl:" + secure.Url("/client/login") + "|username=me&password=secret",
          "postFile:" + secure.Url("/client/login") + "|id|" + upload}) {
      SCOPED_TRACE(request.substr(0, 8));
      CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
      ASSERT_TRUE(handler.OnQuery(browser_, nullptr, 1, request, false, callback.get()));
      ASSERT_TRUE(PumpUntil([&] { return callback->count() > 0; }));
      const QueryAnswer answer = callback->answers()[0];
      EXPECT_EQ(server.reached, answer.success);
      // Self-signed and other-host certificates fail with the same bracketed failure text as any
      // other transfer; a trusted one returns the body.
      EXPECT_EQ(server.reached ? "{\"ret\":0}" : "网络错误，访问失败：[60].\n", answer.text);
    }
    // Nothing of a refused request, the password least of all, was sent.
    EXPECT_EQ(server.reached ? 3u : 0u, secure.request_count());
  }
}

// A page that sends secrets (the sign-in's password) has a handler that
// keeps to https: any other address is sent nothing, and the failure says
// why. The same queries from any other page reach plain http as before.
TEST_F(QueryHttpTest, AHandlerKeptToHttpsSendsNothingOverAnythingElse) {
  const std::string upload = dir_.Child("up.bin");
  testing_support::WriteFile(upload, "the file");
  server_.SetReply("/client/login", HttpReply::Ok("{\"ret\":0}"));
  testing_support::HttpTestServer secure(testing_support::ServerCertificate::kTrusted);
  secure.SetReply("/client/login", HttpReply::Ok("{\"ret\":0}"));
  const std::string plain = server_.Url("/client/login");
  const std::string bare = plain.substr(plain.find("://") + 3);
  const auto queries = [&](const std::string& url) {
    return std::vector<std::string>{"getUrl:" + url,
                                    "postUrl:" + url + "|username=me&password=secret",
                                    "postFile:" + url + "|id|" + upload};
  };
  tb_query_binding::Handler secrets{std::make_unique<NoDialogs>(),
                                    tb_query_binding::kQueryTransferTimeoutMs};
  // Only this handler is kept to https; the fixture's handler_ is not, and serves as the contrast
  // at the end.
  secrets.set_https_only(true);
  const auto answer = [&](tb_query_binding::Handler* handler, const std::string& request) {
    CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
    EXPECT_TRUE(handler->OnQuery(browser_, nullptr, 1, request, false, callback.get()));
    EXPECT_TRUE(PumpUntil([&] { return callback->count() > 0; })) << request;
    return callback->count() ? callback->answers()[0] : QueryAnswer();
  };
  // The plain URL, an upper-case HTTP scheme, a scheme-relative address and a host with no scheme
  // are all refused; only an https address passes.
  for (const std::string& url : {plain, "HTTP://" + bare, "//" + bare, bare}) {
    for (const std::string& request : queries(url)) {
      SCOPED_TRACE(request);
      const QueryAnswer refused = answer(&secrets, request);
      EXPECT_FALSE(refused.success);
      EXPECT_EQ(-1, refused.code);
      EXPECT_EQ(tb_query_binding::kQueryInsecureRefused, refused.text);
    }
  }
  // connection_count rather than request_count: a refused query must not even open a connection.
  EXPECT_EQ(0u, server_.connection_count());

  for (const std::string& request : queries(secure.Url("/client/login"))) {
    SCOPED_TRACE(request);
    EXPECT_EQ("{\"ret\":0}", answer(&secrets, request).text);
  }
  EXPECT_EQ(3u, secure.request_count());
  for (const std::string& request : queries(plain)) {
    SCOPED_TRACE(request);
    // The fixture's handler, without the https rule, sends the same three queries over plain http.
    EXPECT_EQ("{\"ret\":0}", answer(&handler_, request).text);
  }
  EXPECT_EQ(3u, server_.request_count());
}

TEST_F(QueryHttpTest, PostUrlSendsTheWholeBody) {
  server_.SetReply("/post", HttpReply::Ok("posted"));
  // The body holds a zero byte and a "|": only the first "|" separates.
  const std::string body("a=1\0b|c", 7);
  // The URL ends at the first "|", and everything after it, the zero byte and the second "|"
  // included, is the body.
  EXPECT_EQ("posted", Answer("postUrl:" + server_.Url("/post") + "|" + body).text);
  ASSERT_EQ(1u, server_.request_count());
  const testing_support::RecordedRequest sent = server_.requests()[0];
  EXPECT_EQ("POST", sent.method);
  EXPECT_EQ("/post", sent.target);
  EXPECT_EQ(body, sent.body);
  ASSERT_NE(nullptr, sent.FindHeader("Content-Type"));
  EXPECT_NE(std::string::npos,
            sent.FindHeader("Content-Type")->find("application/x-www-form-urlencoded"));
}

TEST_F(QueryHttpTest, PostUrlWithoutBarPostsItsArgumentToItself) {
  server_.SetReply("/self", HttpReply::Ok("me"));
  const std::string url = server_.Url("/self");
  // With no "|" the whole argument is both the address and the body.
  EXPECT_EQ("me", Answer("postUrl:" + url).text);
  ASSERT_EQ(1u, server_.request_count());
  EXPECT_EQ(url, server_.requests()[0].body);
}

TEST_F(QueryHttpTest, PostFileSendsTheTwoFormParts) {
  server_.SetReply("/upload", HttpReply::Ok("stored"));
  // The contents hold a zero byte, CRLF and "--", which could be taken for a multipart boundary if
  // the part were not sent whole.
  const std::string contents("replay\0bytes\r\n--", 16);
  testing_support::WriteFile(dir_.Child("game.StormReplay"), contents);
  EXPECT_EQ("stored", Answer("postFile:" + server_.Url("/upload") + "|unsent item|" +
                             dir_.Child("game.StormReplay"))
                          .text);
  ASSERT_EQ(1u, server_.request_count());
  const testing_support::RecordedRequest sent = server_.requests()[0];
  const std::string& body = sent.body;
  EXPECT_NE(std::string::npos,
            body.find("Content-Disposition: form-data; name=\"uid\"\r\n\r\nplain\r\n"));
  EXPECT_NE(std::string::npos, body.find("Content-Disposition: form-data; name=\"file\"; "
                                         "filename=\"game.StormReplay\""));
  EXPECT_NE(std::string::npos, body.find("\r\n\r\n" + contents + "\r\n"));
  // The middle field is not sent; the uid part here carries "plain" instead.
  EXPECT_EQ(std::string::npos, body.find("unsent item"));
  // The first name=" in the body belongs to the uid part, so that part precedes the file part.
  EXPECT_EQ(body.find("name=\""), body.find("name=\"uid\"")) << "uid comes first";
}

TEST_F(QueryHttpTest, PostFileWithOneBarUploadsTheFileNamedAfterIt) {
  server_.SetReply("/upload", HttpReply::Ok("stored"));
  testing_support::WriteFile(dir_.Child("only.StormReplay"), "the only file");
  // With one "|" the text after it is the file path, and the part's filename is the last component
  // of that path.
  EXPECT_EQ(
      "stored",
      Answer("postFile:" + server_.Url("/upload") + "|" + dir_.Child("only.StormReplay")).text);
  ASSERT_EQ(1u, server_.request_count());
  const std::string body = server_.requests()[0].body;
  EXPECT_NE(std::string::npos, body.find("name=\"file\"; filename=\"only.StormReplay\""));
  EXPECT_NE(std::string::npos, body.find("\r\n\r\nthe only file\r\n"));
}

TEST_F(QueryHttpTest, PostFileWithoutAnyBarSendsNothing) {
  server_.SetReply("/upload", HttpReply::Ok("stored"));
  for (const std::string& argument : {server_.Url("/upload"), std::string()}) {
    SCOPED_TRACE(argument);
    const QueryAnswer answer = Answer("postFile:" + argument);
    EXPECT_FALSE(answer.success);
    // Argument-shape errors answer with code 0, unlike the -1 of transfer failures, and nothing is
    // sent.
    EXPECT_EQ(0, answer.code);
    EXPECT_EQ("参数错误：“地址|标识|文件路径”。", answer.text);
  }
  EXPECT_EQ(0u, server_.connection_count());
}

TEST_F(QueryHttpTest, ASilentServerHoldsBackNoOtherQuery) {
  // Its query waits as long as the program's would, until the server goes.
  tb_query_binding::Handler handler(std::make_unique<NoDialogs>());
  auto silent_server = std::make_unique<testing_support::HttpTestServer>();
  silent_server->SetReply("/silent", HttpReply::Silent());
  server_.SetReply("/fast", HttpReply::Ok("fast"));
  auto ask = [&](const std::string& request) {
    CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
    EXPECT_TRUE(handler.OnQuery(browser_, nullptr, 1, request, false, callback.get()));
    return callback;
  };
  CefRefPtr<RecordingQueryCallback> silent = ask("getUrl:" + silent_server->Url("/silent"));
  // Waiting until the silent server holds the request puts that transfer in flight before the
  // other queries start.
  ASSERT_TRUE(PumpUntil([&] { return silent_server->request_count() == 1; }));
  const std::vector<std::string> requests = {"postUrl:" + server_.Url("/fast") + "|1",
                                             "getUrl:" + RefusedUrl(),
                                             "getUrl:" + server_.Url("/fast")};
  std::vector<CefRefPtr<RecordingQueryCallback>> others;
  for (const std::string& request : requests) others.push_back(ask(request));
  // All three others answer while the silent query still waits, so one stalled transfer does not
  // queue the rest behind it.
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& other : others) {
      if (other->count() == 0) return false;
    }
    return true;
  }));
  EXPECT_EQ(0u, silent->count());
  EXPECT_EQ("fast", others[0]->answers()[0].text);
  EXPECT_EQ(-1, others[1]->answers()[0].code);
  EXPECT_EQ("fast", others[2]->answers()[0].text);
  for (const auto& other : others) EXPECT_TRUE(other->answers()[0].on_ui_thread);

  // Destroying the server closes its end, which ends the silent transfer with a failure.
  silent_server.reset();
  ASSERT_TRUE(PumpUntil([&] { return silent->count() == 1; }));
  EXPECT_FALSE(silent->answers()[0].success);
}

// Through the router, as a page asks: a page that navigated away or closed
// while its transfer ran hears nothing of it, and neither does the next one.
TEST_F(QueryHttpTest, AnswersForAPageThatWentAreDropped) {
  HttpReply slow = HttpReply::Ok("late");
  slow.delay_ms = 300;
  server_.SetReply("/slow", slow);
  // With these names the router reads query process messages named "tbQueryMsg", the name used
  // below.
  CefMessageRouterConfig config;
  config.js_query_function = "tbQuery";
  config.js_cancel_function = "tbQueryCancel";
  CefRefPtr<CefMessageRouterBrowserSide> router = CefMessageRouterBrowserSide::Create(config);
  // Created with new because the router does not own it; it is removed from the router before it
  // is deleted at the end.
  auto* handler = new tb_query_binding::Handler(std::make_unique<NoDialogs>(), kTestTimeoutMs);
  router->AddHandler(handler, false);

  enum class Leaves { kStays, kNavigates, kCloses };
  for (Leaves leaves : {Leaves::kStays, Leaves::kNavigates, Leaves::kCloses}) {
    SCOPED_TRACE(static_cast<int>(leaves));
    CefRefPtr<FakeBrowser> page = new FakeBrowser(20 + static_cast<int>(leaves));
    // Argument order: the ints 1 and 1, the request text, then false, the layout the router reads
    // for a query message.
    CefRefPtr<CefProcessMessage> query = CefProcessMessage::Create("tbQueryMsg");
    query->GetArgumentList()->SetInt(0, 1);
    query->GetArgumentList()->SetInt(1, 1);
    query->GetArgumentList()->SetString(2, "getUrl:" + server_.Url("/slow"));
    query->GetArgumentList()->SetBool(3, false);
    const size_t served = server_.request_count();
    ASSERT_TRUE(router->OnProcessMessageReceived(page.get(), PID_RENDERER, query));
    // Navigating the main frame or closing the browser right after the query is sent is what must
    // drop the pending answer.
    if (leaves == Leaves::kNavigates) router->OnBeforeBrowse(page.get(), new MainFrame());
    if (leaves == Leaves::kCloses) router->OnBeforeClose(page.get());
    // The server receiving the request shows that the transfer started even for a page that left.
    ASSERT_TRUE(PumpUntil([&] { return server_.request_count() > served; }));
    if (leaves == Leaves::kStays) {
      ASSERT_TRUE(PumpUntil([&] { return !page->sent.empty(); }));
      // The answer reaches the page as a process message whose text holds the body.
      EXPECT_NE(std::string::npos, testing_support::ProcessMessageText(page->sent[0]).find("late"));
    } else {
      // The transfer runs to its end all the same; then nothing follows.
      testing_support::PumpFor(1s);
      // After a second, well past the 300 ms delay, nothing has been sent to a page that left.
      EXPECT_TRUE(page->sent.empty());
    }
  }
  // Removed before delete so the router keeps no pointer to a freed handler.
  router->RemoveHandler(handler);
  delete handler;
}

}  // namespace
