#include "foundation/zelvo/wininet_helper.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::RecordedRequest;
using testing_support::TempDir;
using testing_support::WriteFile;
using zelvo::WininetHelper;
using HeaderMap = WininetHelper::HeaderMap;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

// Bytes of every value, NUL and high bytes included, so that nothing on the
// way treats the body as text.
std::string BinaryBody(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + 7) % 256);
  return body;
}

// ---------------------------------------------------------------------------
// Splitting URLs

struct SplitCase {
  std::string url;
  bool split;
  bool valid;
  std::string scheme, host;
  uint16_t port;
  std::string path, extra, user, password;
};

TEST(WininetUrlSplitTest, SplitsUrlsAsWritten) {
  const std::string host255(255, 'h');
  const std::string path2047 = "/" + std::string(2046, 'p');
  const SplitCase cases[] = {
      {"http://example.com/a/b?x=1#top", true, true, "http", "example.com", 80, "/a/b", "?x=1#top",
       "", ""},
      {"https://example.com:8443/p", true, true, "https", "example.com", 8443, "/p", "", "", ""},
      {"HTTP://Example.com", true, true, "http", "Example.com", 80, "", "", "", ""},
      {"http://user:pw@example.com:81/p", true, true, "http", "example.com", 81, "/p", "", "user",
       "pw"},
      {"http://[::1]:8080/p", true, true, "http", "[::1]", 8080, "/p", "", "", ""},
      {"http://h/a%2Fb%25?q=%3F", true, true, "http", "h", 80, "/a%2Fb%25", "?q=%3F", "", ""},
      {"http://h:/p", true, true, "http", "h", 80, "/p", "", "", ""},
      {"ftp://example.com/f", true, false, "ftp", "example.com", 21, "/f", "", "", ""},
      {"http://" + host255 + "/", true, true, "http", host255, 80, "/", "", "", ""},
      {"http://h" + path2047, true, true, "http", "h", 80, path2047, "", "", ""},
      {"example.com/a", false, false, "", "", 0, "", "", "", ""},
      {"http:///p", false, false, "", "", 0, "", "", "", ""},
      {"http://h:99999/", false, false, "", "", 0, "", "", "", ""},
      {"http://h:8a/", false, false, "", "", 0, "", "", "", ""},
      {"http://[::1/", false, false, "", "", 0, "", "", "", ""},
      {"http://" + host255 + "h/", false, false, "", "", 0, "", "", "", ""},
      {"http://h" + path2047 + "p", false, false, "", "", 0, "", "", "", ""},
      {"http://h/?" + std::string(2047, 'q'), false, false, "", "", 0, "", "", "", ""},
      {"http://" + std::string(128, 'u') + "@h/", false, false, "", "", 0, "", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 60));
    WininetHelper::URIComponents parts;
    EXPECT_EQ(c.split, WininetHelper::CrackUrl(c.url, &parts));
    const WininetHelper::URIComponents constructed(c.url);
    EXPECT_EQ(!c.valid, constructed.invalid());
    EXPECT_EQ(!c.valid, parts.invalid());
    if (!c.split) continue;
    EXPECT_EQ(c.scheme, parts.scheme());
    EXPECT_EQ(c.host, parts.host());
    EXPECT_EQ(c.port, parts.port());
    EXPECT_EQ(c.path, parts.path());
    EXPECT_EQ(c.extra, parts.extra());
    EXPECT_EQ(c.user, parts.user());
    EXPECT_EQ(c.password, parts.password());
  }
}

TEST(WininetUrlSplitTest, ObjectNameLeavesTheFragmentBehind) {
  EXPECT_EQ("/p?q=1", WininetHelper::URIComponents("http://h/p?q=1#frag").ObjectName());
  EXPECT_EQ("/p", WininetHelper::URIComponents("http://h/p#frag?not=query").ObjectName());
}

// ---------------------------------------------------------------------------
// GET

class WininetHelperTest : public ::testing::Test {
 protected:
  bool Get(const std::string& target, std::string* body, int* status = nullptr,
           const HeaderMap* headers = nullptr, int timeout_ms = 5000) {
    return WininetHelper::HttpGet(server_.Url(target), nullptr, body, headers, status, timeout_ms);
  }
  bool GetToFile(const std::string& target, const std::string& path, int* status = nullptr,
                 int timeout_ms = 5000) {
    return WininetHelper::HttpGet(server_.Url(target), &path, nullptr, nullptr, status, timeout_ms);
  }
  RecordedRequest LastRequest() {
    std::vector<RecordedRequest> all = server_.requests();
    return all.empty() ? RecordedRequest() : all.back();
  }

  HttpTestServer server_;
  TempDir dir_;
};

struct ReplyCase {
  const char* name;
  HttpReply reply;
  bool ok;
  int status;  // -1: never set
  std::string body;
};

HttpReply WithHeader(HttpReply reply, const std::string& name, const std::string& value) {
  reply.headers.emplace_back(name, value);
  return reply;
}

HttpReply CloseDelimited(std::string body) {
  HttpReply reply = HttpReply::Ok(std::move(body));
  reply.content_length = false;
  return reply;
}

TEST_F(WininetHelperTest, SucceedsOnlyForAWhole200Response) {
  const std::string untouched = "untouched";
  const ReplyCase cases[] = {
      {"200 with matching length", HttpReply::Ok("hello"), true, 200, "hello"},
      {"200 with an empty body", HttpReply::Ok(""), true, 200, ""},
      {"200 ended by closing, no length", CloseDelimited(BinaryBody(70000)), true, 200,
       BinaryBody(70000)},
      {"404", HttpReply::Status(404, "missing"), false, 404, untouched},
      {"500 without a body", HttpReply::Status(500), false, 500, untouched},
      {"204", HttpReply::Status(204), false, 204, untouched},
      {"206", HttpReply::Status(206, "part"), false, 206, untouched},
      {"length beyond the body, then closed",
       WithHeader(HttpReply::Ok("abc"), "Content-Length", "10"), false, 200, untouched},
      {"dropped before any reply", HttpReply::Dropped(), false, -1, untouched},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("/r", c.reply);
    std::string body = untouched;
    int status = -1;
    EXPECT_EQ(c.ok, Get("/r", &body, &status));
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.body, body);
  }
}

TEST_F(WininetHelperTest, FollowsRedirectsToTheFinalBody) {
  HttpReply moved = HttpReply::Status(302, "the redirect's own body");
  moved.headers.emplace_back("Location", "/new");
  server_.SetReply("/old", moved);
  server_.SetReply("/new", HttpReply::Ok("new body"));

  std::string body;
  int status = 0;
  EXPECT_TRUE(Get("/old", &body, &status));
  EXPECT_EQ(200, status);
  EXPECT_EQ("new body", body);
  ASSERT_EQ(2u, server_.request_count());
  EXPECT_EQ("/new", LastRequest().target);
}

TEST_F(WininetHelperTest, WritesTheBodyToAFileCreatingItsFolders) {
  const std::string content = BinaryBody(300000);
  server_.SetReply("/file", HttpReply::Ok(content));
  const std::string path = dir_.Child("a/b/c/download.bin");

  std::string body = "kept apart";
  EXPECT_TRUE(WininetHelper::HttpGet(server_.Url("/file"), &path, &body, nullptr, nullptr, 5000));
  EXPECT_EQ(content, ReadFile(path));
}

TEST_F(WininetHelperTest, EmptyBodyReplacesAnExistingFileWithAnEmptyOne) {
  const std::string path = dir_.Child("existing.bin");
  WriteFile(path, "old content");
  server_.SetReply("/empty", HttpReply::Ok(""));

  EXPECT_TRUE(GetToFile("/empty", path));
  EXPECT_TRUE(base::PathExists(path));
  EXPECT_EQ("", ReadFile(path));
}

TEST_F(WininetHelperTest, FileThatCannotBeCreatedIsAFailure) {
  // A regular file stands where a folder of the path would have to be.
  WriteFile(dir_.Child("blocker"), "x");
  const std::string path = dir_.Child("blocker/download.bin");
  server_.SetReply("/file", HttpReply::Ok("payload"));
  server_.SetReply("/empty", HttpReply::Ok(""));

  int status = 0;
  EXPECT_FALSE(GetToFile("/file", path, &status));
  EXPECT_EQ(200, status);
  EXPECT_FALSE(GetToFile("/empty", path));
  EXPECT_EQ("x", ReadFile(dir_.Child("blocker")));
}

TEST_F(WininetHelperTest, ErrorStatusLeavesAnExistingFileAlone) {
  const std::string path = dir_.Child("keep.bin");
  WriteFile(path, "previous download");
  server_.SetReply("/gone", HttpReply::Status(404, "not here"));

  int status = 0;
  EXPECT_FALSE(GetToFile("/gone", path, &status));
  EXPECT_EQ(404, status);
  EXPECT_EQ("previous download", ReadFile(path));
}

TEST_F(WininetHelperTest, DownloadCutShortKeepsWhatArrived) {
  HttpReply cut;
  cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd";
  server_.SetReply("/cut", cut);
  const std::string path = dir_.Child("partial.bin");

  EXPECT_FALSE(GetToFile("/cut", path));
  EXPECT_EQ("abcd", ReadFile(path));
}

// ---------------------------------------------------------------------------
// Retry

TEST_F(WininetHelperTest, RetrySucceedsWhenTheSecondAttemptDoes) {
  server_.QueueReply("/flaky", HttpReply::Dropped());
  server_.QueueReply("/flaky", HttpReply::Ok("second time lucky"));

  std::string body;
  EXPECT_TRUE(WininetHelper::HttpGetWithRetry(server_.Url("/flaky"), nullptr, &body, nullptr,
                                              nullptr, 5000));
  EXPECT_EQ("second time lucky", body);
  EXPECT_EQ(2u, server_.request_count());
}

TEST_F(WininetHelperTest, RetryGivesUpAfterTwoAttempts) {
  server_.SetReply("/broken", HttpReply::Status(503, "busy"));

  std::string body = "untouched";
  int status = 0;
  EXPECT_FALSE(WininetHelper::HttpGetWithRetry(server_.Url("/broken"), nullptr, &body, nullptr,
                                               &status, 5000));
  EXPECT_EQ(503, status);
  EXPECT_EQ("untouched", body);
  EXPECT_EQ(2u, server_.request_count());
}

TEST_F(WininetHelperTest, RetryWritesTheFileAfresh) {
  HttpReply cut;
  cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nhalf of it";
  server_.QueueReply("/archive", cut);
  server_.QueueReply("/archive", HttpReply::Ok("the whole archive"));
  const std::string path = dir_.Child("archive.7z");

  EXPECT_TRUE(WininetHelper::HttpGetWithRetry(server_.Url("/archive"), &path, nullptr, nullptr,
                                              nullptr, 5000));
  EXPECT_EQ("the whole archive", ReadFile(path));
}

// ---------------------------------------------------------------------------
// What goes out

TEST_F(WininetHelperTest, RequestsThePathAndQueryAsWrittenWithOnlySpacesAndHighBytesEscaped) {
  const struct {
    std::string written;
    std::string sent;
  } cases[] = {
      {"/a b/\xE4?x=1", "/a%20b/%E4?x=1"},
      {"/a%20b/%E4?x=1", "/a%20b/%E4?x=1"},
      {"/a%2Fb/%25/%3F?q=%23&r=%2F", "/a%2Fb/%25/%3F?q=%23&r=%2F"},
      {"/p?q=1#fragment", "/p?q=1"},
      {"/x/../y/./z", "/x/../y/./z"},
      {"", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::string body;
    Get(c.written, &body);
    const RecordedRequest request = LastRequest();
    EXPECT_EQ("GET", request.method);
    EXPECT_EQ(c.sent, request.target);
    EXPECT_EQ("HTTP/1.0", request.version);
  }
}

TEST_F(WininetHelperTest, SendsHeadersAsNameColonValueInNameOrder) {
  server_.SetReply("/h", HttpReply::Ok("ok"));
  const HeaderMap headers = {{"X-Test", "v"}, {"B-Second", "2"}, {"A-First", "1"}, {"X-Empty", ""}};
  std::string body;
  ASSERT_TRUE(Get("/h", &body, nullptr, &headers));

  const RecordedRequest request = LastRequest();
  EXPECT_THAT(request.head, ::testing::HasSubstr("\r\nX-Test:v\r\n"));
  EXPECT_THAT(request.head, ::testing::HasSubstr("\r\nX-Empty:\r\n"));
  EXPECT_LT(request.head.find("A-First:1"), request.head.find("B-Second:2"));
  ASSERT_NE(nullptr, request.FindHeader("User-Agent"));
  EXPECT_EQ(
      " Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/30.0.1599.14 Safari/537.360",
      *request.FindHeader("User-Agent"));
}

TEST_F(WininetHelperTest, CredentialsInTheUrlAreNeverSent) {
  server_.SetReply("/private", HttpReply::Ok("ok"));
  const std::string url =
      "http://someone:secret@127.0.0.1:" + std::to_string(server_.port()) + "/private";
  std::string body;
  EXPECT_TRUE(WininetHelper::HttpGet(url, nullptr, &body, nullptr, nullptr, 5000));

  const RecordedRequest request = LastRequest();
  EXPECT_EQ(nullptr, request.FindHeader("Authorization"));
  EXPECT_EQ(std::string::npos, request.head.find("secret"));
  EXPECT_EQ(std::string::npos, request.head.find("someone"));
}

TEST_F(WininetHelperTest, RefusesBadHeadersBeforeConnecting) {
  const HeaderMap cases[] = {
      {{"", "v"}},
      {{"X\"Q", "v"}},
      {{"X\x1F", "v"}},
      {{"X\x80", "v"}},
      {{"X-Ok", "a"}, {"X-Bad\n", "b"}},
      {{"X-Ok", "a\r\nInjected: 1"}},
      {{"X-Ok", "a\nb"}},
      {{"X-Ok", std::string("a\0b", 3)}},
  };
  server_.SetReply("/h", HttpReply::Ok("ok"));
  for (const HeaderMap& headers : cases) {
    SCOPED_TRACE(headers.rbegin()->first + "=" + headers.rbegin()->second);
    std::string body = "untouched";
    int status = -1;
    EXPECT_FALSE(Get("/h", &body, &status, &headers));
    EXPECT_EQ("untouched", body);
    EXPECT_EQ(-1, status);
  }
  EXPECT_EQ(0u, server_.connection_count());
}

TEST_F(WininetHelperTest, RefusesUrlsThatDoNotSplitBeforeConnecting) {
  const std::string authority = "127.0.0.1:" + std::to_string(server_.port());
  const std::string urls[] = {
      "ftp://" + authority + "/f",
      "http://" + authority + "/" + std::string(2047, 'p'),
      "http://" + std::string(256, 'h') + "/",
      "not a url",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url.substr(0, 40));
    std::string body = "untouched";
    EXPECT_FALSE(WininetHelper::HttpGet(url, nullptr, &body, nullptr, nullptr, 5000));
    EXPECT_EQ("untouched", body);
  }
  EXPECT_EQ(0u, server_.connection_count());
}

// ---------------------------------------------------------------------------
// Time-outs: each wait is bounded, never the whole transfer.

TEST_F(WininetHelperTest, ServerThatNeverAnswersTimesOut) {
  server_.SetReply("/silent", HttpReply::Silent());
  std::string body = "untouched";
  int status = -1;
  EXPECT_FALSE(Get("/silent", &body, &status, nullptr, 150));
  EXPECT_EQ("untouched", body);
  EXPECT_EQ(-1, status);
}

TEST_F(WininetHelperTest, StallInTheMiddleOfTheBodyTimesOutAndKeepsThePart) {
  HttpReply stall;
  stall.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'b');
  stall.cut_after = stall.raw.size();
  stall.cut = HttpReply::Cut::kStall;
  server_.SetReply("/stall", stall);
  const std::string path = dir_.Child("stalled.bin");

  int status = 0;
  EXPECT_FALSE(GetToFile("/stall", path, &status, 150));
  EXPECT_EQ(200, status);
  EXPECT_EQ(std::string(100, 'b'), ReadFile(path));
}

TEST_F(WininetHelperTest, SlowTransferOutlastingTheTimeOutSucceedsWhileBytesKeepComing) {
  HttpReply slow = HttpReply::Ok(BinaryBody(5000));
  slow.pieces = 5;
  slow.piece_delay_ms = 70;  // 280 ms in all, never more than 70 ms of silence
  server_.SetReply("/slow", slow);

  std::string body;
  EXPECT_TRUE(Get("/slow", &body, nullptr, nullptr, 200));
  EXPECT_EQ(BinaryBody(5000), body);
}

TEST_F(WininetHelperTest, ATrickleFailsThoughNoWaitIsLong) {
  // 60 bytes over 3 s, never 50 ms of silence: far below the least speed.
  HttpReply trickle = CloseDelimited(std::string(60, 't'));
  trickle.pieces = 60;
  trickle.piece_delay_ms = 50;
  server_.SetReply("/trickle", trickle);
  std::string body;
  EXPECT_FALSE(Get("/trickle", &body, nullptr, nullptr, 400));
  EXPECT_EQ("", body);
}

TEST_F(WininetHelperTest, ABodyWithoutEndStopsAtItsLimit) {
  server_.SetReply("/endless", HttpReply::Endless());
  const std::string path = dir_.Child("endless.7z");
  int status = 0;
  EXPECT_FALSE(GetToFile("/endless", path, &status));
  EXPECT_EQ(200, status);
  struct stat info {};
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_LE(static_cast<uint64_t>(info.st_size), WininetHelper::kMaxBodyBytes);
  std::string body;
  EXPECT_FALSE(Get("/endless", &body));
  EXPECT_EQ("", body);
}

// A negative time-out is no bound, and no failure: the request goes on and
// the log does not claim a time-out could not be unset.
TEST_F(WininetHelperTest, ANegativeTimeOutSetsNoBoundAndLogsNoFailure) {
  server_.SetReply("/r", HttpReply::Ok("fine"));
  std::string body;
  EXPECT_TRUE(Get("/r", &body, nullptr, nullptr, -1));
  EXPECT_EQ("fine", body);

  const std::string log = ReadFile(logging::GetLogFilePath());
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Could not unset")));
}

// ---------------------------------------------------------------------------
// Upload

TEST(WininetMultipartTest, BuildsTheFormFieldsThenTheFile) {
  TempDir dir;
  const std::string path = dir.Child("up.bin");
  WriteFile(path, std::string("DATA\0\xFF", 6));
  const HeaderMap fields = {{"uid", "u1"}, {"app_id", "7"}};

  std::string body = "replaced";
  ASSERT_TRUE(WininetHelper::BuildMultipartBody(path, "file", fields, "BOUND", &body));
  const std::string expected =
      "--BOUND\r\n"
      "Content-Disposition: form-data; name=\"app_id\"\r\n\r\n"
      "7\r\n"
      "--BOUND\r\n"
      "Content-Disposition: form-data; name=\"uid\"\r\n\r\n"
      "u1\r\n"
      "--BOUND\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"" +
      path +
      "\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n" +
      std::string("DATA\0\xFF", 6) +
      "\r\n"
      "--BOUND--\r\n";
  EXPECT_EQ(expected, body);
}

TEST(WininetMultipartTest, RefusesWhatCannotMakeAWellFormedBody) {
  TempDir dir;
  const std::string good = dir.Child("good.bin");
  WriteFile(good, "content");
  const std::string empty = dir.Child("empty.bin");
  WriteFile(empty, "");
  const std::string quoted = dir.Child("say \"hi\".bin");
  WriteFile(quoted, "content");

  const struct {
    const char* name;
    std::string path;
    std::string boundary;
  } cases[] = {
      {"empty file", empty, "B"},         {"missing file", dir.Child("missing.bin"), "B"},
      {"folder", dir.path(), "B"},        {"empty boundary", good, ""},
      {"quote in the path", quoted, "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = "untouched";
    EXPECT_FALSE(WininetHelper::BuildMultipartBody(c.path, "file", {}, c.boundary, &body));
    EXPECT_EQ("untouched", body);
  }
  EXPECT_FALSE(WininetHelper::BuildMultipartBody(good, "file", {}, "B", nullptr));
}

TEST(WininetMultipartTest, BoundaryAndContentType) {
  const std::string boundary = WininetHelper::MakeMultipartBoundary();
  EXPECT_THAT(boundary, ::testing::MatchesRegex("-{27}[0-9A-F]{16}"));
  EXPECT_EQ("Content-Type: multipart/form-data; boundary=" + boundary,
            WininetHelper::MultipartContentTypeHeader(boundary));
}

// The form goes as the body of a GET; the path is escaped all the same, as
// a raw space (or a decoded line break) would break the request line.
TEST_F(WininetHelperTest, UploadSendsTheMultipartBodyWithAGet) {
  const std::string path = dir_.Child("replay file.StormReplay");
  WriteFile(path, BinaryBody(2000));
  server_.SetReply("/up%20load", HttpReply::Ok("{\"ok\":1}"));
  const HeaderMap fields = {{"app_id", "7"}, {"sign", "abc"}};

  std::string body;
  int status = 0;
  ASSERT_TRUE(WininetHelper::HttpUploadFile(server_.Url("/up load?t=1"), path, "file", &fields,
                                            &body, &status, 5000));
  EXPECT_EQ("{\"ok\":1}", body);
  EXPECT_EQ(200, status);

  const RecordedRequest request = LastRequest();
  EXPECT_EQ("GET", request.method);
  EXPECT_EQ("/up%20load?t=1", request.target);
  const std::string* content_type = request.FindHeader("Content-Type");
  ASSERT_NE(nullptr, content_type);
  const std::string prefix = " multipart/form-data; boundary=";
  ASSERT_EQ(0u, content_type->find(prefix)) << *content_type;
  const std::string boundary = content_type->substr(prefix.size());
  std::string expected;
  ASSERT_TRUE(WininetHelper::BuildMultipartBody(path, "file", fields, boundary, &expected));
  EXPECT_EQ(expected, request.body);
}

TEST_F(WininetHelperTest, UploadRefusesBadFieldNamesBeforeConnecting) {
  const std::string path = dir_.Child("up.bin");
  WriteFile(path, "content");
  const HeaderMap fields = {{"na\"me", "v"}};
  std::string body = "untouched";
  EXPECT_FALSE(WininetHelper::HttpUploadFile(server_.Url("/up"), path, "file", &fields, &body,
                                             nullptr, 5000));
  EXPECT_EQ("untouched", body);
  EXPECT_EQ(0u, server_.connection_count());
}

}  // namespace
