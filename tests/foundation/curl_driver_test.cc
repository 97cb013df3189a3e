#include "foundation/curl_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::RecordedRequest;
using testing_support::TempDir;
using testing_support::WriteFile;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

// Bounds every test request, so that a fault shows as a failure, not a hang.
constexpr long kLimitMs = 10000;

class CurlDriverTest : public ::testing::Test {
 protected:
  CurlRequest RequestFor(const std::string& target) {
    CurlRequest request;
    request.url = server_.Url(target);
    request.timeout_ms = kLimitMs;
    return request;
  }

  CURLcode Perform(CurlRequest request) {
    if (!driver_.Open(std::move(request))) return CURLE_FAILED_INIT;
    return driver_.Perform();
  }

  // Performs the open request on a thread of its own: `result` and `over`
  // once it ends.
  std::thread PerformOnAnotherThread(CURLcode* result, std::atomic<bool>* over) {
    return std::thread([this, result, over] {
      *result = driver_.Perform();
      *over = true;
    });
  }

  RecordedRequest LastRequest() const {
    const std::vector<RecordedRequest> all = server_.requests();
    return all.empty() ? RecordedRequest() : all.back();
  }

  HttpTestServer server_;
  CurlDriver driver_;
};

TEST_F(CurlDriverTest, KeepsTheBodyAndReportsTheResponseWithoutABodyCallBack) {
  HttpReply reply = HttpReply::Ok(std::string("a\0b", 3));
  reply.headers = {{"Content-Type", "text/plain"},
                   {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}};
  server_.SetReply("/doc", reply);
  EXPECT_EQ(CURLE_OK, Perform(RequestFor("/doc")));
  EXPECT_EQ(200, driver_.ResponseCode());
  EXPECT_EQ("text/plain", driver_.ContentType());
  EXPECT_EQ(3, driver_.ContentLength());
  EXPECT_EQ(784111777, driver_.FileTime());
  EXPECT_EQ(std::string("a\0b", 3), driver_.TakeBody());

  server_.SetReply("/bare", HttpReply::Status(404));
  EXPECT_EQ(CURLE_OK, Perform(RequestFor("/bare")));
  EXPECT_EQ(404, driver_.ResponseCode());
  EXPECT_EQ("", driver_.ContentType());
  EXPECT_EQ(-1, driver_.FileTime());
}

TEST_F(CurlDriverTest, SendsTheVerbAndTheWholeBody) {
  const std::string with_nul("x=1\0y=2", 7);
  const struct {
    const char* verb;
    bool has_body;
    std::string body;
  } cases[] = {
      {"GET", false, ""},
      {"POST", true, with_nul},
      // A POST without a body sends an empty one, never standard input.
      {"POST", false, ""},
      {"PUT", true, with_nul},
      {"DELETE", false, ""},
  };
  server_.SetReply("/v", HttpReply::Ok("ok"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + (c.has_body ? " with body" : ""));
    CurlRequest request = RequestFor("/v");
    request.verb = c.verb;
    if (c.has_body) request.body = c.body;
    ASSERT_EQ(CURLE_OK, Perform(std::move(request)));
    const RecordedRequest sent = LastRequest();
    EXPECT_EQ(c.verb, sent.method);
    EXPECT_EQ(c.body, sent.body);
  }
}

TEST_F(CurlDriverTest, HeadAsksForNoBody) {
  server_.SetReply("/h", HttpReply::Ok("0123456789"));
  CurlRequest request = RequestFor("/h");
  request.verb = "HEAD";
  request.body = "ignored";
  ASSERT_EQ(CURLE_OK, Perform(std::move(request)));
  EXPECT_EQ("HEAD", LastRequest().method);
  EXPECT_EQ("", LastRequest().body);
  EXPECT_EQ(10, driver_.ContentLength());
  EXPECT_EQ("", driver_.body());
}

TEST_F(CurlDriverTest, SendsMultipartPartsInOrder) {
  TempDir dir;
  const std::string file_bytes("RIFF\0\x01\xff", 7);
  WriteFile(dir.Child("replay.bin"), file_bytes);
  server_.SetReply("/up", HttpReply::Ok("stored"));

  CurlRequest request = RequestFor("/up");
  request.form = {
      {"uid", "plain", "", "", ""},
      {"file", "", dir.Child("replay.bin"), "", ""},
      {"info", "\xd6\xd0", "", "", "text/plain; charset=GBK"},
      {"named", "", dir.Child("replay.bin"), "other.dat", "application/x-test"},
  };
  ASSERT_EQ(CURLE_OK, Perform(std::move(request)));
  EXPECT_EQ(200, driver_.ResponseCode());
  EXPECT_EQ("stored", driver_.body());

  const RecordedRequest sent = LastRequest();
  EXPECT_EQ("POST", sent.method);
  ASSERT_NE(nullptr, sent.FindHeader("Content-Type"));
  EXPECT_THAT(*sent.FindHeader("Content-Type"), HasSubstr("multipart/form-data; boundary="));
  const std::string& body = sent.body;
  const size_t uid = body.find("Content-Disposition: form-data; name=\"uid\"\r\n\r\nplain\r\n");
  const size_t file = body.find(
      "Content-Disposition: form-data; name=\"file\"; filename=\"replay.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      file_bytes + "\r\n");
  const size_t info = body.find(
      "Content-Disposition: form-data; name=\"info\"\r\n"
      "Content-Type: text/plain; charset=GBK\r\n\r\n\xd6\xd0\r\n");
  const size_t named = body.find(
      "Content-Disposition: form-data; name=\"named\"; filename=\"other.dat\"\r\n"
      "Content-Type: application/x-test\r\n\r\n" +
      file_bytes + "\r\n");
  ASSERT_NE(std::string::npos, uid) << body;
  ASSERT_NE(std::string::npos, file) << body;
  ASSERT_NE(std::string::npos, info) << body;
  ASSERT_NE(std::string::npos, named) << body;
  EXPECT_LT(uid, file);
  EXPECT_LT(file, info);
  EXPECT_LT(info, named);
}

TEST_F(CurlDriverTest, AnUnreadableFilePartEndsWithAReadErrorBeforeAnythingIsSent) {
  TempDir dir;
  server_.SetReply("/up", HttpReply::Ok("stored"));
  for (const std::string& path : {dir.Child("gone.bin"), dir.path()}) {
    SCOPED_TRACE(path);
    CurlRequest request = RequestFor("/up");
    request.form = {{"uid", "plain", "", "", ""}, {"file", "", path, "", ""}};
    EXPECT_EQ(CURLE_READ_ERROR, Perform(std::move(request)));
  }
  EXPECT_EQ(0u, server_.connection_count());
}

// How a transfer ends, for each way the request, the server or a call-back
// can end it.
TEST_F(CurlDriverTest, ResultCodes) {
  HttpReply moved = HttpReply::Status(302);
  moved.headers = {{"Location", "/moved-again"}};
  server_.SetReply("/moved", moved);
  HttpReply moved_again = HttpReply::Status(302);
  moved_again.headers = {{"Location", "/final"}};
  server_.SetReply("/moved-again", moved_again);
  server_.SetReply("/final", HttpReply::Ok("here"));
  // Four pieces 150 ms apart: never silent for long, but long in all.
  HttpReply slow = HttpReply::Ok("0123456789abcdef");
  slow.pieces = 4;
  slow.piece_delay_ms = 150;
  server_.SetReply("/slow", slow);
  server_.SetReply("/silent", HttpReply::Silent());
  server_.SetReply("/big", HttpReply::Ok(std::string(200000, 'b')));
  HttpReply big_unannounced = HttpReply::Ok(std::string(200000, 'b'));
  big_unannounced.content_length = false;
  server_.SetReply("/big-unannounced", big_unannounced);
  server_.SetReply("/endless", HttpReply::Endless());
  server_.SetReply("/drip", HttpReply::Dripping(20));

  uint16_t closed_port = 0;
  {
    HttpTestServer gone;
    closed_port = gone.port();
  }

  const struct {
    const char* name;
    std::function<void(CurlRequest*)> adjust;
    CURLcode expected;
    long status;  // -1: whatever arrived before the end
  } cases[] = {
      {"redirects followed", [](CurlRequest* r) { r->url = r->url + "moved"; }, CURLE_OK, 200},
      {"redirects not followed",
       [](CurlRequest* r) {
         r->url += "moved";
         r->follow_redirects = false;
       },
       CURLE_OK, 302},
      {"more redirects than allowed",
       [](CurlRequest* r) {
         r->url += "moved";
         r->max_redirects = 1;
       },
       CURLE_TOO_MANY_REDIRECTS, 302},
      {"whole time-out",
       [](CurlRequest* r) {
         r->url += "slow";
         r->timeout_ms = 300;
       },
       CURLE_OPERATION_TIMEDOUT, 200},
      {"stall limit longer than each pause",
       [](CurlRequest* r) {
         r->url += "slow";
         r->stall_timeout_ms = 1000;
       },
       CURLE_OK, 200},
      {"stall limit",
       [](CurlRequest* r) {
         r->url += "silent";
         r->stall_timeout_ms = 150;
       },
       CURLE_OPERATION_TIMEDOUT, 0},
      {"a trickle below the low-speed limit",
       [](CurlRequest* r) {
         r->url += "drip";
         r->stall_timeout_ms = 1000;
         r->low_speed_limit = 1000;
         r->low_speed_time_ms = 300;
       },
       CURLE_OPERATION_TIMEDOUT, 200},
      {"a slow reply above the low-speed limit",
       [](CurlRequest* r) {
         r->url += "slow";
         r->low_speed_limit = 1;
         r->low_speed_time_ms = 1500;
       },
       CURLE_OK, 200},
      {"a body within its limit",
       [](CurlRequest* r) {
         r->url += "big-unannounced";
         r->max_body_bytes = 200000;
       },
       CURLE_OK, 200},
      {"an announced body past its limit",
       [](CurlRequest* r) {
         r->url += "big";
         r->max_body_bytes = 199999;
       },
       CURLE_FILESIZE_EXCEEDED, 200},
      {"an unannounced body past its limit",
       [](CurlRequest* r) {
         r->url += "big-unannounced";
         r->max_body_bytes = 199999;
       },
       CURLE_FILESIZE_EXCEEDED, 200},
      {"a body without end",
       [](CurlRequest* r) {
         r->url += "endless";
         r->max_body_bytes = 1 << 20;
       },
       CURLE_FILESIZE_EXCEEDED, 200},
      {"refused connection",
       [closed_port](CurlRequest* r) {
         r->url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
       },
       CURLE_COULDNT_CONNECT, 0},
      {"a scheme other than http or https", [](CurlRequest* r) { r->url = "ftp://127.0.0.1:1/x"; },
       CURLE_UNSUPPORTED_PROTOCOL, 0},
      {"credentials in the URL",
       [this](CurlRequest* r) {
         r->url = "http://user:secret@127.0.0.1:" + std::to_string(server_.port()) + "/final";
       },
       CURLE_LOGIN_DENIED, 0},
      {"body call-back refuses",
       [](CurlRequest* r) {
         r->url += "big";
         r->on_body = [](const char*, size_t) { return false; };
       },
       CURLE_WRITE_ERROR, 200},
      {"header call-back refuses",
       [](CurlRequest* r) {
         r->url += "final";
         r->on_header = [](const char*, size_t) { return false; };
       },
       CURLE_WRITE_ERROR, -1},
      {"progress call-back refuses",
       [](CurlRequest* r) {
         r->url += "big";
         r->on_progress = [](uint64_t, uint64_t, uint64_t, uint64_t) { return false; };
       },
       CURLE_ABORTED_BY_CALLBACK, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurlRequest request = RequestFor("/");
    c.adjust(&request);
    EXPECT_EQ(c.expected, Perform(std::move(request)));
    if (c.status >= 0) {
      EXPECT_EQ(c.status, driver_.ResponseCode());
    }
  }
}

TEST_F(CurlDriverTest, CallBacksSeeEveryResponseAndTheProgress) {
  HttpReply moved = HttpReply::Status(301, "skipped");
  moved.headers = {{"Location", "/final"}};
  server_.SetReply("/moved", moved);
  server_.SetReply("/final", HttpReply::Ok(std::string(50000, 'f')));

  std::string headers;
  std::string body;
  uint64_t last_total = 0;
  uint64_t last_now = 0;
  CurlRequest request = RequestFor("/moved");
  request.on_header = [&headers](const char* data, size_t size) {
    headers.append(data, size);
    return true;
  };
  request.on_body = [&body](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  request.on_progress = [&](uint64_t total, uint64_t now, uint64_t, uint64_t) {
    last_total = total;
    last_now = now;
    return true;
  };
  ASSERT_EQ(CURLE_OK, Perform(std::move(request)));
  EXPECT_THAT(headers, HasSubstr("HTTP/1.1 301"));
  EXPECT_THAT(headers, HasSubstr("Location: /final\r\n"));
  EXPECT_LT(headers.find("HTTP/1.1 301"), headers.find("HTTP/1.1 200"));
  // A followed redirect's body is libcurl's to skip.
  EXPECT_EQ(std::string(50000, 'f'), body);
  EXPECT_EQ(50000u, last_total);
  EXPECT_EQ(50000u, last_now);
  EXPECT_EQ("", driver_.body());
}

TEST_F(CurlDriverTest, TakesNoMoreOfABodyThanItsLimit) {
  server_.SetReply("/endless", HttpReply::Endless());
  constexpr uint64_t kLimit = 300000;
  // Kept by the driver, and handed to a call-back.
  CurlRequest kept = RequestFor("/endless");
  kept.max_body_bytes = kLimit;
  EXPECT_EQ(CURLE_FILESIZE_EXCEEDED, Perform(std::move(kept)));
  EXPECT_LE(driver_.body().size(), kLimit);

  uint64_t handed = 0;
  CurlRequest streamed = RequestFor("/endless");
  streamed.max_body_bytes = kLimit;
  streamed.on_body = [&handed](const char*, size_t size) {
    handed += size;
    return true;
  };
  EXPECT_EQ(CURLE_FILESIZE_EXCEEDED, Perform(std::move(streamed)));
  EXPECT_GT(handed, 0u);
  EXPECT_LE(handed, kLimit);
}

TEST_F(CurlDriverTest, SendsHeaderLinesAsWritten) {
  server_.SetReply("/h", HttpReply::Ok("ok"));
  CurlRequest request = RequestFor("/h");
  request.header_lines = {CurlHeaderLine("X-Spaced", "v"), CurlHeaderLine("X-Tight", "v", ":"),
                          CurlHeaderLine("X-Empty", ""), "Accept:"};
  request.user_agent = "Agent/1";
  request.referrer = "http://referrer.example/";
  ASSERT_EQ(CURLE_OK, Perform(std::move(request)));
  const RecordedRequest sent = LastRequest();
  EXPECT_THAT(sent.head, HasSubstr("\r\nX-Spaced: v\r\n"));
  EXPECT_THAT(sent.head, HasSubstr("\r\nX-Tight:v\r\n"));
  EXPECT_THAT(sent.head, HasSubstr("\r\nX-Empty:\r\n"));
  EXPECT_EQ(nullptr, sent.FindHeader("Accept"));
  ASSERT_NE(nullptr, sent.FindHeader("User-Agent"));
  EXPECT_EQ(" Agent/1", *sent.FindHeader("User-Agent"));
  ASSERT_NE(nullptr, sent.FindHeader("Referer"));
  EXPECT_EQ(" http://referrer.example/", *sent.FindHeader("Referer"));
  EXPECT_EQ("HTTP/1.1", sent.version);
}

TEST_F(CurlDriverTest, StopFromAnotherThreadEndsATransferWithoutTimeOuts) {
  server_.SetReply("/silent", HttpReply::Silent());
  CurlRequest request = RequestFor("/silent");
  request.timeout_ms = 0;
  ASSERT_TRUE(driver_.Open(std::move(request)));
  std::thread stopper([this] {
    while (server_.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    driver_.Stop();
  });
  EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, driver_.Perform());
  stopper.join();
  EXPECT_FALSE(driver_.running());
}

// In a process of its own: no transfer of this one may start afterwards.
TEST(CurlDriverStopAllTest, EndsEveryTransferAndEveryLaterOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HttpTestServer server;
        server.SetReply("/silent", HttpReply::Silent());
        CurlRequest request;
        request.url = server.Url("/silent");
        request.timeout_ms = kLimitMs;
        CurlDriver waiting;
        CURLcode ended = CURLE_OK;
        if (!waiting.Open(request)) std::_Exit(2);
        std::thread transfer([&] { ended = waiting.Perform(); });
        while (server.request_count() == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        CurlDriver::StopAll();
        transfer.join();
        CurlDriver later;
        const bool refused = later.Open(request) && later.Perform() == CURLE_ABORTED_BY_CALLBACK;
        std::_Exit(ended == CURLE_ABORTED_BY_CALLBACK && refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CurlDriverTest, StartsOnlyAnOpenRequestAndForgetsAnEarlierStop) {
  EXPECT_FALSE(driver_.Start());
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, driver_.result());

  server_.SetReply("/x", HttpReply::Ok("x"));
  ASSERT_TRUE(driver_.Open(RequestFor("/x")));
  driver_.Stop();
  EXPECT_EQ(CURLE_OK, driver_.Perform());
  EXPECT_EQ("x", driver_.body());
  // The same handle runs again.
  EXPECT_EQ(CURLE_OK, driver_.Perform());
  EXPECT_EQ(2u, server_.request_count());

  driver_.Close();
  EXPECT_FALSE(driver_.is_open());
  EXPECT_EQ(0, driver_.ResponseCode());
  EXPECT_FALSE(driver_.Start());
}

TEST_F(CurlDriverTest, RunsUntilTheCallerIsReadyAndCarriesOn) {
  HttpReply reply = HttpReply::Ok("first-second");
  reply.pieces = 2;
  reply.piece_delay_ms = 100;
  server_.SetReply("/two", reply);
  std::string body;
  CurlRequest request = RequestFor("/two");
  request.on_body = [&body](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  ASSERT_TRUE(driver_.Open(std::move(request)));
  ASSERT_TRUE(driver_.Start());
  EXPECT_TRUE(driver_.RunUntil([&body] { return !body.empty(); }));
  EXPECT_TRUE(driver_.running());
  EXPECT_EQ(200, driver_.ResponseCode());
  EXPECT_FALSE(driver_.RunUntil(nullptr));
  EXPECT_EQ(CURLE_OK, driver_.result());
  EXPECT_EQ("first-second", body);
}

// A held transfer moves nothing, however long it is held (longer than its
// stall and trickle limits), and carries on to its end once let go; a call-
// back can hold it, another thread can let it go.
TEST_F(CurlDriverTest, AHeldTransferMovesNothingAndEndsWholeOnceLetGo) {
  const std::string whole(256 * 1024, 'h');
  server_.SetReply("/held", HttpReply::Ok(whole));
  CurlRequest request = RequestFor("/held");
  request.stall_timeout_ms = 200;
  request.low_speed_limit = 1;
  request.low_speed_time_ms = 200;
  std::string body;
  std::atomic<size_t> received{0};
  std::atomic<bool> held{false};
  CURLcode held_result = CURLE_FAILED_INIT;
  request.on_body = [&](const char* data, size_t size) {
    body.append(data, size);
    received += size;
    if (!held) {
      held_result = driver_.SetPause(CURLPAUSE_ALL);
      held = true;
    }
    return true;
  };
  ASSERT_TRUE(driver_.Open(std::move(request)));
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, driver_.SetPause(CURLPAUSE_ALL)) << "nothing runs yet";

  CURLcode result = CURLE_FAILED_INIT;
  std::atomic<bool> over{false};
  std::thread transfer = PerformOnAnotherThread(&result, &over);
  while (!held && !over) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const size_t held_at = received;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(held_at, received.load());
  EXPECT_LT(held_at, whole.size());
  EXPECT_EQ(CURLE_OK, driver_.SetPause(CURLPAUSE_CONT)) << "the transfer ended while held";
  transfer.join();
  EXPECT_EQ(CURLE_OK, held_result);
  EXPECT_EQ(CURLE_OK, result);
  EXPECT_TRUE(body == whole) << body.size() << " bytes";
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, driver_.SetPause(CURLPAUSE_CONT)) << "nothing runs";
}

// Held from another thread: the hold is in place when the call returns. A
// transfer stopped while held leaves nothing held for the next one.
TEST_F(CurlDriverTest, AnotherThreadHoldsAndLetsGoARunningTransfer) {
  server_.QueueReply("/endless", HttpReply::Endless());
  server_.QueueReply("/endless", HttpReply::Ok("next"));
  CurlRequest request = RequestFor("/endless");
  request.timeout_ms = 0;
  request.stall_timeout_ms = 200;
  request.low_speed_limit = 1;
  request.low_speed_time_ms = 200;
  std::atomic<size_t> received{0};
  request.on_body = [&received](const char*, size_t size) {
    received += size;
    return true;
  };
  ASSERT_TRUE(driver_.Open(std::move(request)));
  CURLcode result = CURLE_FAILED_INIT;
  std::atomic<bool> over{false};
  std::thread transfer = PerformOnAnotherThread(&result, &over);
  while (received == 0 && !over) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  EXPECT_EQ(CURLE_OK, driver_.SetPause(CURLPAUSE_RECV));
  const size_t held_at = received;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(held_at, received.load());
  const CURLcode let_go = driver_.SetPause(CURLPAUSE_CONT);
  EXPECT_EQ(CURLE_OK, let_go) << "the transfer ended while held";
  while (let_go == CURLE_OK && received == held_at && !over) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  EXPECT_EQ(let_go, driver_.SetPause(CURLPAUSE_ALL));
  driver_.Stop();
  transfer.join();
  EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, result);

  received = 0;
  EXPECT_EQ(CURLE_OK, driver_.Perform());
  EXPECT_EQ(4u, received.load());
}

// A transfer whose thread has stopped driving it between turns (as a
// request does once the headers are in) is held from another thread at
// once, and let go from it without waiting for the next turn; driven again,
// it moves nothing while held and ends whole once let go.
TEST_F(CurlDriverTest, AnUndrivenTransferIsHeldAndLetGoFromAnyThreadAtOnce) {
  const std::string whole(256 * 1024, 'u');
  HttpReply reply = HttpReply::Ok(whole);
  reply.pieces = 4;
  reply.piece_delay_ms = 100;
  server_.SetReply("/undriven", reply);
  CurlRequest request = RequestFor("/undriven");
  request.timeout_ms = 0;
  bool headers_in = false;
  request.on_header = [&headers_in](const char* data, size_t size) {
    headers_in = headers_in || std::string(data, size) == "\r\n";
    return true;
  };
  std::string body;
  request.on_body = [&body](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  ASSERT_TRUE(driver_.Open(std::move(request)));
  ASSERT_TRUE(driver_.Start());
  ASSERT_TRUE(driver_.RunUntil([&headers_in] { return headers_in; }));

  // Generous: a call that waits for the driving thread never returns.
  const auto from_another_thread = [this](int mask) {
    std::future<CURLcode> call =
        std::async(std::launch::async, [this, mask] { return driver_.SetPause(mask); });
    if (call.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return call.get();
    ADD_FAILURE() << "the call waited for the driving thread";
    // Lets the waiting call go.
    driver_.Close();
    return call.get();
  };
  ASSERT_EQ(CURLE_OK, from_another_thread(CURLPAUSE_ALL));
  const size_t held_at = body.size();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(driver_.RunUntil([&] {
    return body.size() != held_at ||
           std::chrono::steady_clock::now() - start > std::chrono::milliseconds(600);
  }));
  EXPECT_EQ(held_at, body.size());
  EXPECT_LT(held_at, whole.size());

  ASSERT_EQ(CURLE_OK, from_another_thread(CURLPAUSE_CONT));
  EXPECT_FALSE(driver_.RunUntil(nullptr));
  EXPECT_EQ(CURLE_OK, driver_.result());
  EXPECT_TRUE(body == whole) << body.size() << " bytes";
}

// A transfer a thread is driving, while it waits on a quiet peer, is held
// from another thread as soon as asked and let go the same way: the call
// wakes the driving thread rather than wait for its next turn, which a
// quiet peer puts up to a second away. The body that arrives while it is
// held waits for the letting go.
TEST_F(CurlDriverTest, ADrivenTransferWaitingOnItsPeerIsHeldAndLetGoFromAnotherThreadAtOnce) {
  HttpReply reply = HttpReply::Ok("the body");
  reply.hold_body = true;
  server_.SetReply("/quiet", reply);
  CurlRequest request = RequestFor("/quiet");
  // No limit of its own: the driving thread waits on the peer as long as
  // it can.
  request.timeout_ms = 0;
  std::atomic<bool> headers_in{false};
  request.on_header = [&headers_in](const char* data, size_t size) {
    if (std::string(data, size) == "\r\n") headers_in = true;
    return true;
  };
  std::string body;
  std::atomic<size_t> received{0};
  request.on_body = [&](const char* data, size_t size) {
    body.append(data, size);
    received += size;
    return true;
  };
  ASSERT_TRUE(driver_.Open(std::move(request)));
  CURLcode result = CURLE_FAILED_INIT;
  std::atomic<bool> over{false};
  std::thread transfer = PerformOnAnotherThread(&result, &over);
  const auto waited_from = std::chrono::steady_clock::now();
  while (!headers_in && !over &&
         std::chrono::steady_clock::now() - waited_from < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!headers_in) {
    driver_.Stop();
    transfer.join();
    FAIL() << "the head never came";
  }

  // Half the driving thread's turn with a quiet peer: a call that waits for
  // the turn takes longer, however fast the machine. Most calls, not all,
  // must beat it, so that a loaded machine's odd slow wake-up is no fault.
  const auto half_a_turn = std::chrono::milliseconds(500);
  constexpr int kRounds = 5;
  int prompt = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int mask : {CURLPAUSE_ALL, CURLPAUSE_CONT}) {
      // The driving thread goes back to its wait on the peer first.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const auto asked = std::chrono::steady_clock::now();
      EXPECT_EQ(CURLE_OK, driver_.SetPause(mask)) << "round " << round << ", mask " << mask;
      if (std::chrono::steady_clock::now() - asked < half_a_turn) ++prompt;
    }
  }
  EXPECT_GT(prompt, kRounds) << prompt << " of " << 2 * kRounds
                             << " calls came back before the driving thread's next turn";

  // Held, the body the peer now sends stays unread.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(CURLE_OK, driver_.SetPause(CURLPAUSE_ALL));
  server_.ReleaseHeldBodies();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(0u, received.load());
  EXPECT_FALSE(over);
  if (driver_.SetPause(CURLPAUSE_CONT) != CURLE_OK) {
    ADD_FAILURE() << "not let go";
    driver_.Stop();
  }
  transfer.join();
  EXPECT_EQ(CURLE_OK, result);
  EXPECT_EQ("the body", body);
}

// libcurl holds nothing before the connection is made: a hold asked that
// early is refused, and the transfer goes on to its end.
TEST_F(CurlDriverTest, AHoldAskedBeforeTheConnectionIsRefusedAndTheTransferGoesOn) {
  server_.SetReply("/early", HttpReply::Ok("early"));
  ASSERT_TRUE(driver_.Open(RequestFor("/early")));
  ASSERT_TRUE(driver_.Start());
  CURLcode held = CURLE_FAILED_INIT;
  std::thread other([&] { held = driver_.SetPause(CURLPAUSE_ALL); });
  other.join();
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, held);
  EXPECT_FALSE(driver_.RunUntil(nullptr));
  EXPECT_EQ(CURLE_OK, driver_.result());
  EXPECT_EQ("early", driver_.body());
}

}  // namespace

namespace {

using testing_support::ServerCertificate;

// Every https peer shows a certificate someone trusted vouches for, issued
// for the host asked; a refusal sends nothing of the request. The test
// authority stands for the system's store here.
TEST(CurlDriverCertificateTest, AnHttpsPeerIsReachedOnlyWithAVouchedCertificateForItsName) {
  const struct {
    const char* label;
    ServerCertificate certificate;
    CURLcode result;
  } cases[] = {
      {"issued for 127.0.0.1 by the trusted authority", ServerCertificate::kTrusted, CURLE_OK},
      {"signed by itself", ServerCertificate::kSelfSigned, CURLE_PEER_FAILED_VERIFICATION},
      {"issued by the trusted authority for another host", ServerCertificate::kOtherHost,
       CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HttpTestServer server(c.certificate);
    server.SetReply("/secret", HttpReply::Ok("answer"));
    for (const char* verb : {"GET", "POST"}) {
      CurlRequest request;
      request.url = server.Url("/secret");
      request.verb = verb;
      request.body = std::string("password=p%40ss");
      request.timeout_ms = kLimitMs;
      CurlDriver driver;
      ASSERT_TRUE(driver.Open(std::move(request)));
      EXPECT_EQ(c.result, driver.Perform()) << verb;
      EXPECT_EQ(c.result == CURLE_OK ? "answer" : "", driver.body()) << verb;
    }
    EXPECT_EQ(c.result == CURLE_OK ? 2u : 0u, server.request_count());
  }
}

// What was asked for over https never comes back over plain http.
TEST(CurlDriverCertificateTest, AnHttpsTransferFollowsRedirectsOverHttpsOnly) {
  HttpTestServer secure(ServerCertificate::kTrusted);
  HttpTestServer plain;
  plain.SetReply("/forged", HttpReply::Ok("forged"));
  secure.SetReply("/moved", HttpReply::Ok("genuine"));
  const struct {
    const char* label;
    std::string from;
    std::string to;
    CURLcode result;
    std::string body;
  } cases[] = {
      {"https to http", secure.Url("/start"), plain.Url("/forged"), CURLE_UNSUPPORTED_PROTOCOL, ""},
      {"https named in capitals to http", "HTTPS" + secure.Url("/start").substr(5),
       plain.Url("/forged"), CURLE_UNSUPPORTED_PROTOCOL, ""},
      {"https to https", secure.Url("/start"), secure.Url("/moved"), CURLE_OK, "genuine"},
      {"http to https", plain.Url("/start"), secure.Url("/moved"), CURLE_OK, "genuine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HttpReply redirect = HttpReply::Status(302);
    redirect.headers = {{"Location", c.to}};
    secure.SetReply("/start", redirect);
    plain.SetReply("/start", redirect);
    CurlRequest request;
    request.url = c.from;
    request.timeout_ms = kLimitMs;
    CurlDriver driver;
    ASSERT_TRUE(driver.Open(std::move(request)));
    EXPECT_EQ(c.result, driver.Perform());
    EXPECT_EQ(c.body, driver.body());
  }
  for (const auto& request : plain.requests()) EXPECT_NE("/forged", request.target);
}

}  // namespace
