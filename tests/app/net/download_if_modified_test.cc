/*
 * Tests DownloadFileIfModified against a local HTTP test server: when it downloads, when it skips,
 * and that the target keeps its content when a reply fails or is cut short. Each test writes a
 * target file, sometimes sets its modification time, and registers a canned reply for "/data". It
 * then calls the fixture's Download and inspects the target, the temporary path and the methods
 * the server recorded. With check_first false one GET is made. With check_first true,
 * use_if_modified_since chooses between a conditional GET and a HEAD that compares size and
 * Last-Modified.
 */
#include "app/net/download_if_modified.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/net/http_utils.h"
#include "platform/base/file_util.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using net::DownloadFileIfModified;
using net::HttpResponse;
using net::UrlParts;
using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::RecordedRequest;
using testing_support::TempDir;
using testing_support::WriteFile;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

constexpr time_t kServerTime = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
// The Last-Modified text that Fresh sends, and the exact If-Modified-Since value expected when the
// target's mtime is kServerTime.
const char kServerDate[] = "Sun, 06 Nov 1994 08:49:37 GMT";
// Any time before kServerTime, so a local copy carrying it looks stale.
constexpr time_t kOlderTime = 700000000;

void SetMtime(const std::string& path, time_t seconds) {
  // times[0] is the access time, left as it is by UTIME_OMIT; times[1] sets the modification time
  // to whole seconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

struct timespec Mtime(const std::string& path) {
  struct stat info {};
  // If stat fails, info stays zero-initialised and the returned time is 0.
  stat(path.c_str(), &info);
  return info.st_mtim;
}

// A 200 reply with a Last-Modified equal to kServerTime, so a finished download can be checked
// through the target's mtime.
HttpReply Fresh(const std::string& body) {
  HttpReply reply = HttpReply::Ok(body);
  reply.headers.emplace_back("Last-Modified", kServerDate);
  return reply;
}

class DownloadIfModifiedTest : public ::testing::Test {
 protected:
  // dir_ is declared before target_ and temp_, so it is constructed first; moving it below them
  // would call Child on an unconstructed TempDir.
  DownloadIfModifiedTest()
      : target_(dir_.Child("data.bin")), temp_(dir_.Child("data.bin.download")) {}

  std::shared_ptr<net::HttpRequest> Request() {
    return net::CreateHttpRequest(UrlParts(server_.Url("/data")), UrlParts());
  }
  // target_ and temp_ are read at call time, so a test may repoint temp_ before calling.
  bool Download(bool check_first, bool use_if_modified_since,
                std::shared_ptr<HttpResponse>* response = nullptr) {
    return DownloadFileIfModified(Request(), target_, temp_, check_first, response,
                                  use_if_modified_since);
  }
  // The recorded methods, in order, so a test can tell HEAD followed by GET from a lone GET.
  std::vector<std::string> Methods() {
    std::vector<std::string> methods;
    for (const RecordedRequest& request : server_.requests()) methods.push_back(request.method);
    return methods;
  }

  HttpTestServer server_;
  TempDir dir_;
  std::string target_;
  std::string temp_;
};

TEST_F(DownloadIfModifiedTest, DownloadsWithoutAskingFirst) {
  WriteFile(target_, "old");
  server_.SetReply("/data", Fresh("new content"));
  std::shared_ptr<HttpResponse> response;

  EXPECT_TRUE(Download(false, false, &response));
  EXPECT_EQ("new content", ReadFile(target_));
  EXPECT_FALSE(base::PathExists(temp_));
  EXPECT_EQ(std::vector<std::string>{"GET"}, Methods());
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(200, response->status_code);
}

TEST_F(DownloadIfModifiedTest, TargetIsReplacedOnlyByAWhole200Response) {
  HttpReply cut;
  // Declares 100 bytes but sends only the 7 of "partial".
  cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial";
  HttpReply chunked_cut;
  // One chunk and no closing zero-length chunk, so the body never ends properly.
  chunked_cut.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\npartial\r\n";
  const struct {
    const char* name;
    HttpReply reply;
  } cases[] = {
      {"404", HttpReply::Status(404, "not found page")},
      {"429, not among the error statuses", HttpReply::Status(429, "slow down")},
      {"304 to an unconditional request", HttpReply::Status(304)},
      {"cut short", cut},
      {"chunked and cut short", chunked_cut},
      {"dropped", HttpReply::Dropped()},
  };
  // Every case starts from a fresh "precious" target; a false return must leave it unchanged and
  // leave no temporary file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(target_, "precious");
    server_.SetReply("/data", c.reply);
    EXPECT_FALSE(Download(false, false));
    EXPECT_EQ("precious", ReadFile(target_));
    EXPECT_FALSE(base::PathExists(temp_));
  }
}

TEST_F(DownloadIfModifiedTest, NotModifiedLeavesTheTargetAlone) {
  WriteFile(target_, "current");
  SetMtime(target_, kServerTime);
  server_.SetReply("/data", HttpReply::Status(304));

  EXPECT_TRUE(Download(true, true));
  EXPECT_EQ("current", ReadFile(target_));
  ASSERT_EQ(1u, server_.request_count());
  const RecordedRequest sent = server_.requests()[0];
  EXPECT_EQ("GET", sent.method);
  ASSERT_NE(nullptr, sent.FindHeader("If-Modified-Since"));
  // The recorded header value keeps the space after the colon, hence the leading space.
  EXPECT_EQ(std::string(" ") + kServerDate, *sent.FindHeader("If-Modified-Since"));
}

TEST_F(DownloadIfModifiedTest, ModifiedFileIsDownloadedAndTakesTheServerTime) {
  WriteFile(target_, "stale");
  SetMtime(target_, kOlderTime);
  server_.SetReply("/data", Fresh("fresh"));

  EXPECT_TRUE(Download(true, true));
  EXPECT_EQ("fresh", ReadFile(target_));
  EXPECT_EQ(kServerTime, Mtime(target_).tv_sec);
  // The conditional GET is answered with 200 rather than 304, and a second GET follows; the target
  // then takes the Last-Modified time.
  EXPECT_EQ((std::vector<std::string>{"GET", "GET"}), Methods());
}

TEST_F(DownloadIfModifiedTest, MissingTargetIsDownloadedWithoutACondition) {
  server_.SetReply("/data", Fresh("first copy"));

  EXPECT_TRUE(Download(true, true));
  EXPECT_EQ("first copy", ReadFile(target_));
  EXPECT_EQ(kServerTime, Mtime(target_).tv_sec);
  ASSERT_EQ(1u, server_.request_count());
  // With no local file there is no time to send, so the only request carries no If-Modified-Since.
  EXPECT_EQ(nullptr, server_.requests()[0].FindHeader("If-Modified-Since"));
}

TEST_F(DownloadIfModifiedTest, HeadWithMatchingSizeAndTimeSkipsTheDownload) {
  WriteFile(target_, "same bytes");
  SetMtime(target_, kServerTime);
  server_.SetReply("/data", Fresh("same bytes"));

  // HEAD reports the same 10-byte size and the same time as the local file, so no GET follows.
  EXPECT_TRUE(Download(true, false));
  EXPECT_EQ(std::vector<std::string>{"HEAD"}, Methods());
}

TEST_F(DownloadIfModifiedTest, HeadWithADifferenceDownloads) {
  const struct {
    const char* name;
    std::string local;
    time_t local_time;
  } cases[] = {
      {"older time", "same bytes", kOlderTime},
      {"other size", "other", kServerTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(target_, c.local);
    SetMtime(target_, c.local_time);
    server_.SetReply("/data", Fresh("same bytes"));
    // Request counts build up across cases, so the two new requests are measured from this count.
    const size_t before = server_.request_count();

    EXPECT_TRUE(Download(true, false));
    EXPECT_EQ("same bytes", ReadFile(target_));
    EXPECT_EQ(kServerTime, Mtime(target_).tv_sec);
    EXPECT_EQ(before + 2, server_.request_count());
  }
}

TEST_F(DownloadIfModifiedTest, HeadWithoutLastModifiedAlwaysDownloads) {
  WriteFile(target_, "same bytes");
  SetMtime(target_, kServerTime);
  // This reply carries no Last-Modified header, so the HEAD gives no time to compare and a GET
  // follows even though the bytes match.
  server_.SetReply("/data", HttpReply::Ok("same bytes"));

  EXPECT_TRUE(Download(true, false));
  EXPECT_EQ((std::vector<std::string>{"HEAD", "GET"}), Methods());
  EXPECT_EQ("same bytes", ReadFile(target_));
}

TEST_F(DownloadIfModifiedTest, TemporaryFileThatCannotBeMadeIsAFailure) {
  WriteFile(target_, "precious");
  server_.SetReply("/data", Fresh("fresh"));
  // The parent folder does not exist, so the temporary file cannot be created.
  temp_ = dir_.Child("no such folder/data.part");

  EXPECT_FALSE(Download(false, false));
  EXPECT_EQ("precious", ReadFile(target_));
}

TEST_F(DownloadIfModifiedTest, NoRequestNoDownload) {
  // A null request gives false and creates no target file.
  EXPECT_FALSE(DownloadFileIfModified(nullptr, target_, temp_, true, nullptr, true));
  EXPECT_FALSE(base::PathExists(target_));
}

}  // namespace
