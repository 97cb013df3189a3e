/*
 * Tests net::HttpRequest against a local HTTP test server that records every request it receives.
 * It covers creating requests, streaming a body into an ostream while firing events, completeness
 * after full, open-ended, cut or stalled bodies, cookies, verbs and bodies, HEAD, redirects,
 * proxies, refusal of unsafe headers, and the OpenGet/OpenPost then SendRequest sequence. It also
 * covers QueryContentType, cancelling from a callback or another thread, the header store, and
 * certificate checks on HTTPS. The fixture's callback records each event in events_ and expects a
 * response only with data-received and response-complete events.
 */
#include "app/net/http_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/net/http_utils.h"
#include "tests/support/http_test_server.h"

namespace {

using net::HttpRequest;
using net::HttpResponse;
using net::RequestForm;
using net::UrlParts;
using ::testing::ElementsAre;
using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::RecordedRequest;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

// Timeout in milliseconds for calls that are expected to finish; tests of stalls and silence pass
// shorter ones.
constexpr int kTimeoutMs = 5000;

// Repeats the alphabet, so neighbouring blocks differ, e.g. Pattern(28) is "a" to "z" followed by
// "ab".
std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

class HttpRequestTest : public ::testing::Test {
 protected:
  // A request for the target on the test server, recording its events.
  std::shared_ptr<HttpRequest> Request(const std::string& target) {
    // Passes an empty proxy UrlParts; a request that cannot be created fails the test here and is
    // returned as null.
    auto request = net::CreateHttpRequest(UrlParts(server_.Url(target)), UrlParts());
    EXPECT_NE(nullptr, request);
    if (request) {
      request->SetCallback([this](int event, HttpRequest*, HttpResponse* response) {
        events_.push_back(event);
        if (event == net::kHttpEventDataReceived || event == net::kHttpEventResponseComplete) {
          EXPECT_NE(nullptr, response);
        } else {
          EXPECT_EQ(nullptr, response);
        }
      });
    }
    return request;
  }
  RecordedRequest LastRequest() {
    std::vector<RecordedRequest> all = server_.requests();
    // An empty record when nothing arrived, so header lookups then fail through assertions instead
    // of indexing an empty vector.
    return all.empty() ? RecordedRequest() : all.back();
  }
  int CountEvents(int event) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
  }

  HttpTestServer server_;
  std::vector<int> events_;
};

TEST_F(HttpRequestTest, CreatesRequestsOnlyForValidTargets) {
  // A target without a scheme and one with an empty host are both refused with null.
  EXPECT_EQ(nullptr, net::CreateHttpRequest(UrlParts("no-scheme.example/x"), UrlParts()));
  EXPECT_EQ(nullptr, net::CreateHttpRequest(UrlParts("http:///x"), UrlParts()));
  auto request = net::CreateHttpRequest(UrlParts("http://h.example/x"), UrlParts("p.example:1"));
  ASSERT_NE(nullptr, request);
  // A new request defaults to GET and keeps the target and proxy exactly as given.
  EXPECT_EQ("GET", request->verb());
  EXPECT_EQ(UrlParts("http://h.example/x"), request->target());
  EXPECT_EQ(UrlParts("p.example:1"), request->proxy());
}

TEST_F(HttpRequestTest, StreamsTheBodyAndReportsTheResponse) {
  HttpReply reply = HttpReply::Ok("hello world");
  reply.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                   {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}};
  // The reply is registered under the encoded path, while the request is built with a space in the
  // path and a query.
  server_.SetReply("/a%20b/doc", reply);
  auto request = Request("/a b/doc?x=1");
  request->SetHeader("X-Custom", "v");

  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ("hello world", body.str());
  EXPECT_EQ(200, response->status_code);
  EXPECT_EQ("text/plain; charset=utf-8", response->content_type);
  EXPECT_EQ(11u, response->content_length);
  EXPECT_EQ(11u, response->bytes_received);
  // The Last-Modified header's date is reported in seconds.
  EXPECT_EQ(784111777, response->last_modified);
  EXPECT_EQ(&body, response->stream);
  EXPECT_EQ(request.get(), response->request);
  EXPECT_TRUE(response->IsComplete());
  // Even a first execution begins with a handles-closed event, before the open.
  EXPECT_THAT(events_, ElementsAre(net::kHttpEventHandlesClosed, net::kHttpEventRequestOpened,
                                   net::kHttpEventRequestSent, net::kHttpEventDataReceived,
                                   net::kHttpEventResponseComplete));

  const RecordedRequest sent = LastRequest();
  EXPECT_EQ("GET", sent.method);
  // The space goes out as %20 and the query is sent unchanged.
  EXPECT_EQ("/a%20b/doc?x=1", sent.target);
  EXPECT_THAT(sent.head, ::testing::HasSubstr("\r\nX-Custom: v\r\n"));
  ASSERT_NE(nullptr, sent.FindHeader("User-Agent"));
  // With no agent given, the User-Agent is BuildUserAgent(); the recorded value keeps the space
  // after the colon.
  EXPECT_EQ(" " + net::BuildUserAgent(), *sent.FindHeader("User-Agent"));
  // A GET with no Content-Type set sends none.
  EXPECT_EQ(nullptr, sent.FindHeader("Content-Type"));
}

TEST_F(HttpRequestTest, ReadsInBlocksOfAtMost4096Bytes) {
  const struct {
    const char* name;
    HttpReply reply;
    int blocks;
  } cases[] = {
      {"short body, one block", HttpReply::Ok(Pattern(100)), 1},
      {"exactly one block", HttpReply::Ok(Pattern(4096)), 1},
      {"three blocks", HttpReply::Ok(Pattern(10000)), 3},
  };
  // Reads are at most 4096 bytes each: 100 and 4096 bytes take one data event, and 10000 takes
  // three (4096 + 4096 + 1808).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // events_ accumulates across requests, so each case clears it.
    events_.clear();
    server_.SetReply("/blocks", c.reply);
    auto request = Request("/blocks");
    std::ostringstream body;
    auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(c.reply.body, body.str());
    EXPECT_EQ(c.blocks, CountEvents(net::kHttpEventDataReceived));
    EXPECT_TRUE(response->IsComplete());
  }
}

TEST_F(HttpRequestTest, BodyWithoutLengthIsCompleteWhenTheConnectionEnds) {
  HttpReply reply = HttpReply::Ok(Pattern(9000));
  // No Content-Length is sent, so the body ends only when the connection closes.
  reply.content_length = false;
  server_.SetReply("/open-ended", reply);
  auto request = Request("/open-ended");
  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(Pattern(9000), body.str());
  // With no length header, content_length reports the 9000 bytes actually received.
  EXPECT_EQ(9000u, response->content_length);
  EXPECT_TRUE(response->IsComplete());
  EXPECT_EQ(net::kHttpEventResponseComplete, events_.back());
}

TEST_F(HttpRequestTest, BodyCutShortIsIncomplete) {
  const struct {
    const char* name;
    std::string raw;
    std::string arrived;
  } cases[] = {
      {"shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", "abcd"},
      {"chunked, cut before the last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n", "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    HttpReply cut;
    cut.raw = c.raw;
    server_.SetReply("/cut", cut);
    auto request = Request("/cut");
    std::ostringstream body;
    auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(c.arrived, body.str());
    // bytes_received counts what arrived, not the 10 the header promised.
    EXPECT_EQ(c.arrived.size(), response->bytes_received);
    EXPECT_FALSE(response->IsComplete());
    EXPECT_EQ(net::kHttpEventResponseIncomplete, events_.back());
  }
}

TEST_F(HttpRequestTest, StallEndsTheReadAfterTheReceiveTimeOut) {
  HttpReply stall;
  stall.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";
  // The server sends the whole raw text, then holds the connection open without sending more.
  stall.cut_after = stall.raw.size();
  stall.cut = HttpReply::Cut::kStall;
  server_.SetReply("/stall", stall);
  auto request = Request("/stall");
  std::ostringstream body;
  // The 150 ms timeout ends the read; the 10 bytes already received stay in the stream.
  auto response = request->ExecuteToStream(&body, nullptr, 150);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ("0123456789", body.str());
  EXPECT_FALSE(response->IsComplete());
}

TEST_F(HttpRequestTest, SilentServerMeansNoResponse) {
  server_.SetReply("/silent", HttpReply::Silent());
  auto request = Request("/silent");
  std::ostringstream body;
  // A server that never answers gives a null response within the short timeout, and no
  // request-sent event is ever reported.
  EXPECT_EQ(nullptr, request->ExecuteToStream(&body, nullptr, 150));
  EXPECT_EQ(0, CountEvents(net::kHttpEventRequestSent));
}

TEST_F(HttpRequestTest, WritesCookiesBeforeTheBody) {
  HttpReply reply = HttpReply::Ok("body");
  // The second Set-Cookie header is lowercase, so the match on the header name ignores case;
  // X-Other is not a cookie.
  reply.headers = {{"Set-Cookie", "a=1; Path=/"}, {"X-Other", "x"}, {"set-cookie", "b=2"}};
  server_.SetReply("/cookies", reply);

  auto request = Request("/cookies");
  std::ostringstream body;
  std::ostringstream cookies;
  auto response = request->ExecuteToStream(&body, &cookies, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  // Each cookie value is written as a space, the value and a semicolon, so "a=1; Path=/" and "b=2"
  // become " a=1; Path=/; b=2;".
  EXPECT_EQ(" a=1; Path=/; b=2;", cookies.str());
  // set_cookie holds only the first Set-Cookie value.
  EXPECT_EQ("a=1; Path=/", response->set_cookie);

  std::ostringstream post_body;
  response = request->ExecuteToStream(&post_body, nullptr, kTimeoutMs, RequestForm::kPost);
  ASSERT_NE(nullptr, response);
  // With the post form and no cookie stream, set_cookie comes back empty.
  EXPECT_EQ("", response->set_cookie);
}

TEST_F(HttpRequestTest, ErrorStatusBodyIsReadOnlyInThePostForm) {
  server_.SetReply("/missing", HttpReply::Status(404, "nope"));
  auto request = Request("/missing");

  std::ostringstream get_body;
  auto response = request->ExecuteToStream(&get_body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(404, response->status_code);
  // In the default form a 404 body is not read, and the response counts as incomplete.
  EXPECT_EQ("", get_body.str());
  EXPECT_EQ(0u, response->bytes_received);
  EXPECT_FALSE(response->IsComplete());

  std::ostringstream post_body;
  response = request->ExecuteToStream(&post_body, nullptr, kTimeoutMs, RequestForm::kPost);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(404, response->status_code);
  // The post form reads the error body as well.
  EXPECT_EQ("nope", post_body.str());
}

TEST_F(HttpRequestTest, SendsTheVerbAndTheBody) {
  server_.SetReply("/form", HttpReply::Ok("done"));
  const struct {
    const char* verb;
    std::string body;
    const char* content_type;  // nullptr: none set
  } cases[] = {
      {"post", "a=1&b=2", nullptr},
      {"POST", "", nullptr},
      {"put", "{\"k\":1}", "application/json"},
      {"DELETE", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verb);
    auto request = Request("/form");
    request->SetVerb(c.verb);
    request->SetBody(c.body);
    if (c.content_type) request->SetHeader("Content-Type", c.content_type);
    std::ostringstream body;
    auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs, RequestForm::kPost);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ("done", body.str());

    const RecordedRequest sent = LastRequest();
    // Lowercase verbs are compared through verb(), which HeadAsksForHeadersOnly shows upper-cases
    // them.
    EXPECT_EQ(request->verb(), sent.method);
    EXPECT_EQ(c.body, sent.body);
    // No Expect header goes out for any of these verbs or bodies.
    EXPECT_EQ(nullptr, sent.FindHeader("Expect"));
    const std::string* content_type = sent.FindHeader("Content-Type");
    if (c.content_type) {
      ASSERT_NE(nullptr, content_type);
      EXPECT_EQ(std::string(" ") + c.content_type, *content_type);
    } else {
      // Only an explicitly set Content-Type is sent, even for a form-like POST body.
      EXPECT_EQ(nullptr, content_type);
    }
  }
}

TEST_F(HttpRequestTest, HeadAsksForHeadersOnly) {
  server_.SetReply("/file", HttpReply::Ok(Pattern(500)));
  auto request = Request("/file");
  request->SetVerb("head");
  EXPECT_EQ("HEAD", request->verb());
  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ("HEAD", LastRequest().method);
  // HEAD gives the length from the headers while no body bytes arrive.
  EXPECT_EQ(500u, response->content_length);
  EXPECT_EQ(0u, response->bytes_received);
  EXPECT_EQ("", body.str());
}

TEST_F(HttpRequestTest, FollowsRedirects) {
  HttpReply moved = HttpReply::Status(301, "moved away");
  moved.headers.emplace_back("Location", "/there");
  server_.SetReply("/here", moved);
  server_.SetReply("/there", HttpReply::Ok("arrived"));
  auto request = Request("/here");
  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  // The 301 is followed to /there, so neither its status nor its body reaches the caller.
  EXPECT_EQ(200, response->status_code);
  EXPECT_EQ("arrived", body.str());
  EXPECT_TRUE(response->IsComplete());
}

TEST_F(HttpRequestTest, GoesThroughAValidProxy) {
  // Nothing listens at the target itself, and it needs no name look-up.
  const std::string target = "http://localhost:1/page";
  // The reply is registered under the absolute URL, the form in which a proxied request names its
  // target.
  server_.SetReply(target, HttpReply::Ok("via proxy"));
  const UrlParts proxy(server_.Url("/"));
  auto request = net::CreateHttpRequest(UrlParts(target), proxy);
  ASSERT_NE(nullptr, request);
  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ("via proxy", body.str());
  // The request line carries the full absolute URL, which shows it went to the proxy.
  EXPECT_EQ(target, LastRequest().target);
}

TEST_F(HttpRequestTest, RefusesHeadersThatWouldBreakTheRequest) {
  server_.SetReply("/h", HttpReply::Ok("ok"));
  const struct {
    std::string name, value;
  } cases[] = {
      {"X-Bad", "a\r\nInjected: 1"}, {"X-Bad", "a\nb"}, {"X-Bad", std::string("a\0b", 3)},
      {"X-Bad\r\nInjected", "1"},    {"X:Bad", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    auto request = Request("/h");
    request->SetHeader(c.name, c.value);
    std::ostringstream body;
    EXPECT_EQ(nullptr, request->ExecuteToStream(&body, nullptr, kTimeoutMs));
    // The same headers also make OpenGet fail.
    EXPECT_FALSE(request->OpenGet(nullptr, nullptr, nullptr, kTimeoutMs));
  }
  // All refusals happen before any connection is made.
  EXPECT_EQ(0u, server_.connection_count());
}

TEST_F(HttpRequestTest, OpenPassesReferrerAcceptTypesAndUserAgent) {
  server_.SetReply("/open", HttpReply::Ok("ok"));
  auto request = Request("/open");
  const std::string referrer = "http://referrer.example/";
  const std::vector<std::string> accept = {"text/html", "application/json"};
  const std::string agent = "Agent/2";
  // OpenPost must come before SendRequest; the referrer, accept list and agent given to it become
  // headers.
  ASSERT_TRUE(request->OpenPost(&referrer, &accept, &agent, kTimeoutMs));
  ASSERT_TRUE(request->SendRequest());

  const RecordedRequest sent = LastRequest();
  ASSERT_NE(nullptr, sent.FindHeader("Referer"));
  EXPECT_EQ(" http://referrer.example/", *sent.FindHeader("Referer"));
  ASSERT_NE(nullptr, sent.FindHeader("Accept"));
  // Accept types are joined with ", " in the order given.
  EXPECT_EQ(" text/html, application/json", *sent.FindHeader("Accept"));
  ASSERT_NE(nullptr, sent.FindHeader("User-Agent"));
  // An agent passed to OpenPost replaces the default User-Agent.
  EXPECT_EQ(" Agent/2", *sent.FindHeader("User-Agent"));
}

TEST_F(HttpRequestTest, NothingToSendBeforeOpening) {
  auto request = Request("/x");
  // Without an open, SendRequest fails and connects nowhere.
  EXPECT_FALSE(request->SendRequest());
  EXPECT_EQ(0u, server_.connection_count());
}

TEST_F(HttpRequestTest, QueryContentType) {
  HttpReply typed = HttpReply::Ok("<p>");
  typed.headers.emplace_back("Content-Type", "text/html");
  server_.SetReply("/typed", typed);
  server_.SetReply("/untyped", HttpReply::Ok("x"));
  server_.SetReply("/dropped", HttpReply::Dropped());

  std::string type = "unchanged";
  EXPECT_EQ(0, Request("/typed")->QueryContentType(&type, kTimeoutMs));
  EXPECT_EQ("text/html", type);
  type = "unchanged";
  EXPECT_EQ(0, Request("/untyped")->QueryContentType(&type, kTimeoutMs));
  // Without a Content-Type header the call still gives 0 and leaves the string untouched.
  EXPECT_EQ("unchanged", type);
  // A dropped connection gives -2.
  EXPECT_EQ(-2, Request("/dropped")->QueryContentType(&type, kTimeoutMs));

  auto ftp = net::CreateHttpRequest(UrlParts("ftp://127.0.0.1/f"), UrlParts());
  ASSERT_NE(nullptr, ftp);
  // An ftp target can be created, but QueryContentType gives -1 for it.
  EXPECT_EQ(-1, ftp->QueryContentType(&type, kTimeoutMs));
}

TEST_F(HttpRequestTest, MissingOrFailedStreamDoesNothing) {
  server_.SetReply("/x", HttpReply::Ok("x"));
  auto request = Request("/x");
  EXPECT_EQ(nullptr, request->ExecuteToStream(nullptr, nullptr, kTimeoutMs));
  std::ostringstream failed;
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(nullptr, request->ExecuteToStream(&failed, nullptr, kTimeoutMs));
  EXPECT_EQ(0u, server_.connection_count());
  // A null or already failed stream is refused before any event, even the first handles-closed.
  EXPECT_TRUE(events_.empty());
}

TEST_F(HttpRequestTest, StreamThatFailsMidwayMakesTheResponseIncomplete) {
  server_.SetReply("/big", HttpReply::Ok(Pattern(10000)));
  auto request = Request("/big");
  // A stream that takes the first block and refuses the rest.
  request->SetCallback([](int event, HttpRequest*, HttpResponse* response) {
    if (event == net::kHttpEventDataReceived) response->stream->setstate(std::ios::badbit);
  });
  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  // The first 4096-byte block is counted, then reading stops once the stream has gone bad.
  EXPECT_EQ(4096u, response->bytes_received);
  EXPECT_FALSE(response->IsComplete());
}

TEST_F(HttpRequestTest, CancelFromTheCallbackStopsTheReadAndCloses) {
  server_.SetReply("/big", HttpReply::Ok(Pattern(10000)));
  auto request = Request("/big");
  request->SetCallback([this](int event, HttpRequest* self, HttpResponse*) {
    events_.push_back(event);
    if (event == net::kHttpEventDataReceived) self->Cancel();
  });
  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(4096u, response->bytes_received);
  EXPECT_EQ(Pattern(4096), body.str());
  EXPECT_FALSE(response->IsComplete());
  // Cancel during the first data event ends the read with an incomplete event and closes the
  // handles again.
  EXPECT_THAT(events_,
              ElementsAre(net::kHttpEventHandlesClosed, net::kHttpEventRequestOpened,
                          net::kHttpEventRequestSent, net::kHttpEventDataReceived,
                          net::kHttpEventResponseIncomplete, net::kHttpEventHandlesClosed));
}

TEST_F(HttpRequestTest, CancelFromAnotherThreadEndsAStalledRead) {
  HttpReply stall;
  stall.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst";
  stall.cut_after = stall.raw.size();
  stall.cut = HttpReply::Cut::kStall;
  server_.SetReply("/stall", stall);
  auto request = Request("/stall");
  std::promise<void> sent;
  // The promise is fulfilled on request-sent, so the cancel comes only after the read is under
  // way.
  request->SetCallback([&sent](int event, HttpRequest*, HttpResponse*) {
    if (event == net::kHttpEventRequestSent) sent.set_value();
  });
  // The thread holds its own copy of the shared pointer, so the request outlives this scope while
  // the thread needs it.
  std::thread canceller([&sent, request] {
    sent.get_future().wait();
    request->Cancel();
  });

  // Far longer than the test may take: only the cancel can end the read.
  const auto start = std::chrono::steady_clock::now();
  std::ostringstream body;
  auto response = request->ExecuteToStream(&body, nullptr, 60000);
  // Joined before any ASSERT can return early, since destroying a joinable std::thread terminates
  // the program.
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_NE(nullptr, response);
  EXPECT_FALSE(response->IsComplete());
}

TEST_F(HttpRequestTest, CancelOfAnIdleRequestClosesIt) {
  auto request = Request("/x");
  ASSERT_TRUE(request->OpenGet(nullptr, nullptr, nullptr, kTimeoutMs));
  // Cleared after the open so that only the events caused by Cancel are checked.
  events_.clear();
  request->Cancel();
  EXPECT_THAT(events_, ElementsAre(net::kHttpEventHandlesClosed));
  // After the cancel the opened request can no longer be sent.
  EXPECT_FALSE(request->SendRequest());
}

TEST(HttpRequestHeadersTest, SetGetAndBlock) {
  // Built directly, without CreateHttpRequest, to test the header store alone.
  HttpRequest request(UrlParts("http://h/"), UrlParts());
  request.SetHeader("X-B", "2");
  request.SetHeader("X-A", "1");
  request.SetHeader("X-B", "3");
  // An empty name is ignored and adds no line to the block.
  request.SetHeader("", "ignored");
  EXPECT_EQ("3", request.GetHeader("X-B"));
  EXPECT_EQ("", request.GetHeader("X-Missing"));
  // Setting X-B again replaces its value, and X-A comes first in the block although X-B was set
  // first; each line ends with CRLF.
  EXPECT_EQ("X-A: 1\r\nX-B: 3\r\n", request.BuildHeaderBlock());
}

}  // namespace

namespace {

// No retry takes a certificate nobody vouches for, or one issued for
// another host.
TEST(HttpRequestCertificateTest, AnHttpsTargetIsReachedOnlyWithAVerifiedCertificate) {
  // Both unnamed namespaces in this file are one namespace, so kTimeoutMs is visible here.
  const struct {
    testing_support::ServerCertificate certificate;
    bool reached;
  } cases[] = {
      {testing_support::ServerCertificate::kTrusted, true},
      {testing_support::ServerCertificate::kSelfSigned, false},
      {testing_support::ServerCertificate::kOtherHost, false},
  };
  for (const auto& c : cases) {
    // Each case starts its own server presenting the given certificate.
    HttpTestServer server(c.certificate);
    server.SetReply("/doc", HttpReply::Ok("the document"));
    auto request = net::CreateHttpRequest(UrlParts(server.Url("/doc")), UrlParts());
    ASSERT_NE(nullptr, request);
    std::ostringstream body;
    auto response = request->ExecuteToStream(&body, nullptr, kTimeoutMs);
    EXPECT_EQ(c.reached, response != nullptr);
    EXPECT_EQ(c.reached ? "the document" : "", body.str());
    // The refused cases reach no request on the server, and no response or body comes back.
    EXPECT_EQ(c.reached ? 1u : 0u, server.request_count());
  }
}

}  // namespace
