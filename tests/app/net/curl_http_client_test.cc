/*
 * Tests the client that uploads forms and downloads files for the page, running each transfer
 * against a local HttpTestServer. Every client is given a ReplyLog sink, and the tests read what
 * it would have sent to the page. A reply's first argument is its status: "progress", "ok", "fail"
 * or "cancel". For downloads, the remaining arguments are the short id, the URL, the local folder,
 * and then the percentage, the final path or the error text. Download tests register the client
 * with the http_client_manager singleton before running and expect it to be gone afterwards.
 * Besides the replies, they check the server's request count and the files left on disk.
 */
#include "app/net/curl_http_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text_encoding.h"
#include "tests/support/full_disk.h"
#include "tests/support/http_test_server.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using ns_http_client::curl_http_client;
using ns_http_client::DownloadPaths;
using ns_http_client::http_client_manager;
using ns_http_client::ResolveDownloadPaths;
using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::RecordedRequest;
using testing_support::TempDir;
using testing_support::WriteFile;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

const char kDownloadName[] = "tb.action.download_local_video";

// One message to the page: its name and its arguments in order.
struct Reply {
  std::string name;
  std::vector<std::string> arguments;
};

// Collects what a client would send to the page.
struct ReplyLog {
  std::mutex mutex;
  std::vector<Reply> replies;

  // The lock is needed because transfers call the sink on their own thread, while the pause test
  // reads the log from the main thread during a transfer.
  ns_http_client::ReplySink Sink() {
    return [this](const std::string& name, const std::vector<std::string>& arguments) {
      std::lock_guard<std::mutex> lock(mutex);
      replies.push_back({name, arguments});
    };
  }
  // Takes no lock; callers use it only after the transfer has ended.
  std::vector<std::string> Statuses() {
    std::vector<std::string> statuses;
    for (const Reply& reply : replies) statuses.push_back(reply.arguments.at(0));
    return statuses;
  }
};

// The log's sink, which also runs `first` at the first progress reply, on
// the transfer's thread: once the head is in, before the transfer goes on.
ns_http_client::ReplySink AtFirstProgress(ReplyLog* log, std::function<void()> first) {
  // The flag sits behind a shared_ptr so that every copy of the returned std::function sees the
  // same flag, and `first` runs once in all.
  auto done = std::make_shared<bool>(false);
  return [sink = log->Sink(), first = std::move(first), done](
             const std::string& name, const std::vector<std::string>& arguments) {
    sink(name, arguments);
    if (!*done && arguments.at(0) == "progress") {
      *done = true;
      first();
    }
  };
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A port nothing listens on: a server's, after it has gone.
std::string RefusedUrl(const std::string& target) {
  // The server is built and destroyed inside this scope, so its port is closed by the time the URL
  // is used.
  std::string url;
  {
    HttpTestServer gone;
    url = gone.Url(target);
  }
  return url;
}

TEST(DownloadPathsTest, FolderTextAndUrlNameMakeThePaths) {
  struct Case {
    const char* folder_text;
    const char* url;
    const char* folder;
    const char* final_path;
  };
  // The folder text is read with both backslashes and slashes as separators, and a leading ".\\"
  // adds nothing. The file name is the URL's last segment, query included. With "dl" and no
  // separator, the folder stays /p and the name becomes "dl" + "a.zip". The partial file's path is
  // always the final path plus ".tamblin-partial".
  const Case cases[] = {
      {"replays\\", "http://h/x/a.zip", "/p/replays", "/p/replays/a.zip"},
      {"a\\b/c\\", "http://h/a.zip", "/p/a/b/c", "/p/a/b/c/a.zip"},
      {".\\r\\", "http://h/a.zip", "/p/r", "/p/r/a.zip"},
      // No separator: the text is glued to the name in the program folder.
      {"dl", "http://h/a.zip", "/p", "/p/dla.zip"},
      {"", "http://h/file", "/p", "/p/file"},
      {"r\\", "http://h/a.tar.gz", "/p/r", "/p/r/a.tar.gz"},
      {"r\\", "http://h/get?id=1", "/p/r", "/p/r/get?id=1"},
  };
  for (const Case& c : cases) {
    DownloadPaths paths;
    ASSERT_TRUE(ResolveDownloadPaths("/p/", c.folder_text, c.url, &paths)) << c.folder_text;
    EXPECT_EQ(c.folder, paths.local_folder) << c.folder_text;
    EXPECT_EQ(c.final_path, paths.final_path) << c.folder_text;
    EXPECT_EQ(std::string(c.final_path) + ".tamblin-partial", paths.temporary_path)
        << c.folder_text;
  }
}

TEST(DownloadPathsTest, NothingLeavesTheProgramFolder) {
  // Refused: absolute folders in either separator style, a drive letter, a climb above the program
  // folder (even a net one, as in a\..\..\), and a URL whose last segment is empty, "." or "..",
  // or whose name ends in "\..".
  const std::pair<const char*, const char*> refused[] = {
      {"\\etc\\", "http://h/a.zip"},
      {"/etc/", "http://h/a.zip"},
      {"C:\\x\\", "http://h/a.zip"},
      {"..\\", "http://h/a.zip"},
      {"a\\..\\..\\", "http://h/a.zip"},
      {"r\\", "http://h/"},
      {"r\\", "http://h/."},
      {"r\\", "http://h/.."},
      {"", "http://h/a\\.."},
      {".", "http://h/."},
  };
  for (const auto& [folder_text, url] : refused) {
    DownloadPaths paths;
    EXPECT_FALSE(ResolveDownloadPaths("/p/", folder_text, url, &paths))
        << folder_text << " " << url;
  }
  // A zero byte ends a name early for the file system.
  const std::pair<std::string, std::string> with_zero[] = {
      {std::string("..\0x\\", 5), "http://h/a.zip"},
      {std::string("r\0\\", 3), "http://h/a.zip"},
      {"r\\", std::string("http://h/a\0.zip", 15)},
  };
  for (const auto& [folder_text, url] : with_zero) {
    DownloadPaths paths;
    EXPECT_FALSE(ResolveDownloadPaths("/p/", folder_text, url, &paths))
        << folder_text.size() << " " << url.size();
  }
}

TEST(TransferClientTest, RepliesAndShortIdsCarryTheRequestId) {
  // A null sink will do here, because these calls send nothing.
  curl_http_client client(nullptr, kDownloadName, "7", "http://h/a", "r\\");
  // The reply name is the download name plus "#" and the request id; the short id drops its
  // "tb.action." part.
  EXPECT_EQ("tb.action.download_local_video#7", client.CreateReplyMessage());
  EXPECT_EQ("download_local_video#7", client.GetShortId());
  // CURLE_OK with a 404 still yields a failure text that carries the HTTP status. A connection
  // failure (7) has a text of its own, while other codes, such as the timeout 28, get the general
  // text with their number.
  EXPECT_EQ("网络错误：0\n状态码：404", client.GetErrorText(CURLE_OK, 404));
  EXPECT_EQ("错误码：7，连接不到服务器！\n状态码：0",
            client.GetErrorText(CURLE_COULDNT_CONNECT, 0));
  EXPECT_EQ("网络错误：28\n状态码：0", client.GetErrorText(CURLE_OPERATION_TIMEDOUT, 0));
}

class UploadTest : public ::testing::Test {
 protected:
  // Returns an empty string when there is no multipart Content-Type, and the test then stops at
  // the ASSERT that the boundary is not empty.
  std::string Boundary(const RecordedRequest& request) {
    const std::string* type = request.FindHeader("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    if (type == nullptr || type->find(prefix) == std::string::npos) return std::string();
    return type->substr(type->find(prefix) + prefix.size());
  }
  // Builds one form field exactly as expected on the wire, ending in CRLF, so that whole bodies
  // can be compared as strings.
  static std::string TextPart(const std::string& boundary, const std::string& name,
                              const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
  }
  static std::string FilePart(const std::string& boundary, const std::string& name,
                              const std::string& file_name, const std::string& contents) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"; filename=\"" + file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
           contents + "\r\n";
  }

  TempDir dir_;
  HttpTestServer server_;
  ReplyLog log_;
};

TEST_F(UploadTest, SendsTheFormInByteOrderWithTheFileAndTheGbkInfo) {
  // The six bytes include a zero and 0xff, so a body cut short at the zero or re-encoded would not
  // match.
  const std::string replay = dir_.Child("对战 1.StormReplay");
  WriteFile(replay, std::string("MPQ\x1a\0\xff", 6));
  server_.SetReply("/up", HttpReply::Ok("{\"code\":0,\"msg\":\"收到\"}"));
  const std::string info = Utf16ToGbk(u"{\"mapName\":\"诅咒谷\"}");
  // The std::map orders keys by byte, which is the order of the parts in the body. "replay" equals
  // the file's path and so becomes the file part, while "info" is GBK bytes passed through
  // unchanged.
  const std::map<std::string, std::string> form = {
      {"uid", "42"},           {"app_id", "9"},    {"t", "1700000000"}, {"sign", "abc"},
      {"access_token", "tok"}, {"replay", replay}, {"info", info},
  };
  curl_http_client client(log_.Sink(), "", "", server_.Url("/up"), "");
  EXPECT_EQ(CURLE_OK,
            client.Upload(server_.Url("/up"), form, replay, "tb.action.upload_local_video"));

  ASSERT_EQ(1u, server_.request_count());
  const RecordedRequest request = server_.requests()[0];
  EXPECT_EQ("POST", request.method);
  const std::string b = Boundary(request);
  ASSERT_FALSE(b.empty());
  const std::string expected =
      TextPart(b, "access_token", "tok") + TextPart(b, "app_id", "9") + TextPart(b, "info", info) +
      FilePart(b, "replay", Utf16ToGbk(u"对战 1.StormReplay"), std::string("MPQ\x1a\0\xff", 6)) +
      TextPart(b, "sign", "abc") + TextPart(b, "t", "1700000000") + TextPart(b, "uid", "42") +
      "--" + b + "--\r\n";
  EXPECT_EQ(expected, request.body);

  ASSERT_EQ(1u, log_.replies.size());
  EXPECT_EQ("tb.action.upload_local_video", log_.replies[0].name);
  // On success, the page is given the server's body unchanged.
  EXPECT_THAT(log_.replies[0].arguments,
              ::testing::ElementsAre("ok", "{\"code\":0,\"msg\":\"收到\"}"));
}

TEST_F(UploadTest, AValueEqualToTheFilePathIsOneMoreFilePart) {
  const std::string config = dir_.Child("HosSetting.tbcfg");
  WriteFile(config, "{}");
  server_.SetReply("/up", HttpReply::Ok("ok"));
  curl_http_client client(log_.Sink(), "", "", server_.Url("/up"), "");
  // Both values equal the file's path, so both become file parts carrying the same contents.
  client.Upload(server_.Url("/up"), {{"config", config}, {"uid", config}}, config,
                "tb.action.upload_usr_config");
  ASSERT_EQ(1u, server_.request_count());
  const RecordedRequest request = server_.requests()[0];
  const std::string b = Boundary(request);
  EXPECT_EQ(FilePart(b, "config", "HosSetting.tbcfg", "{}") +
                FilePart(b, "uid", "HosSetting.tbcfg", "{}") + "--" + b + "--\r\n",
            request.body);
}

TEST_F(UploadTest, EveryFailureGivesTheUploadFailureTextAndNoBody) {
  const std::string config = dir_.Child("HosSetting.tbcfg");
  WriteFile(config, "{}");
  server_.SetReply("/500", HttpReply::Status(500, "secret details"));
  server_.SetReply("/201", HttpReply::Status(201, "created"));
  struct Case {
    std::string url;
    std::string file;
  };
  // A 201 counts as a failure, and the page never sees the server's body ("secret details"). Only
  // the 500 case and the first 201 case reach the server, which accounts for the count of 2: the
  // refused URL connects to nothing, and the missing file stops the upload before any request.
  const Case cases[] = {
      {server_.Url("/500"), config},
      {server_.Url("/201"), config},
      {RefusedUrl("/up"), config},
      // An unreadable file part: nothing leaves.
      {server_.Url("/201"), dir_.Child("missing.tbcfg")},
  };
  for (const Case& c : cases) {
    ReplyLog log;
    curl_http_client client(log.Sink(), "", "", c.url, "");
    client.Upload(c.url, {{"config", c.file}, {"uid", "1"}}, c.file, "tb.action.upload_usr_config");
    ASSERT_EQ(1u, log.replies.size()) << c.url;
    EXPECT_THAT(log.replies[0].arguments, ::testing::ElementsAre("fail", "网络错误：上传失败！"));
  }
  EXPECT_EQ(2u, server_.request_count());
}

// Uploads carry the access token and the sign: over https they go only to
// a server whose certificate verifies for its name.
TEST_F(UploadTest, AnHttpsUploadReachesOnlyAServerWhoseCertificateVerifies) {
  const std::string config = dir_.Child("HosSetting.tbcfg");
  WriteFile(config, "{}");
  const struct {
    testing_support::ServerCertificate certificate;
    CURLcode result;
    const char* status;
  } cases[] = {
      {testing_support::ServerCertificate::kTrusted, CURLE_OK, "ok"},
      {testing_support::ServerCertificate::kSelfSigned, CURLE_PEER_FAILED_VERIFICATION, "fail"},
      {testing_support::ServerCertificate::kOtherHost, CURLE_PEER_FAILED_VERIFICATION, "fail"},
  };
  for (const auto& c : cases) {
    HttpTestServer secure(c.certificate);
    secure.SetReply("/up", HttpReply::Ok("stored"));
    ReplyLog log;
    curl_http_client client(log.Sink(), "", "", secure.Url("/up"), "");
    EXPECT_EQ(c.result,
              client.Upload(secure.Url("/up"), {{"access_token", "tok"}, {"config", config}},
                            config, "tb.action.upload_usr_config"));
    ASSERT_EQ(1u, log.replies.size());
    EXPECT_EQ(c.status, log.replies[0].arguments.at(0));
    EXPECT_EQ(c.result == CURLE_OK ? 1u : 0u, secure.request_count());
  }
}

TEST_F(UploadTest, ASlowLinkThatMovesFinishesAndAStalledOneFails) {
  const std::string replay = dir_.Child("slow.StormReplay");
  WriteFile(replay, std::string(60 * 1024, 'r'));
  server_.SetReply("/up", HttpReply::Ok("{\"ret\":0}"));
  // The program's limits with their span shortened: no limit on the whole
  // time, only on a link slower than 1 KB/s.
  ns_http_client::TransferLimits limits = ns_http_client::kUploadLimits;
  limits.low_speed_time_ms = 1000;
  ASSERT_EQ(0, limits.timeout_ms);
  struct Case {
    const char* name;
    size_t link_bytes_per_second;
    HttpReply answer;
    const char* status;
  };
  const Case cases[] = {
      // About 3 s, three times the span.
      {"20 KB/s", 20 * 1024, HttpReply::Ok("{\"ret\":0}"), "ok"},
      {"a link that barely moves", 100, HttpReply::Ok("{\"ret\":0}"), "fail"},
      {"a server that takes the file and never answers", 0, HttpReply::Silent(), "fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server;
    server.ThrottleRequestBodies(c.link_bytes_per_second);
    server.SetReply("/up", c.answer);
    ReplyLog log;
    curl_http_client client(log.Sink(), "", "", server.Url("/up"), "");
    client.set_limits(limits);
    client.Upload(server.Url("/up"), {{"replay", replay}, {"uid", "1"}}, replay,
                  "tb.action.upload_local_video");
    ASSERT_EQ(1u, log.replies.size());
    EXPECT_EQ(c.status, log.replies[0].arguments.at(0));
  }
}

TEST_F(UploadTest, AnAnswerWithoutEndFails) {
  const std::string config = dir_.Child("HosSetting.tbcfg");
  WriteFile(config, "{}");
  server_.SetReply("/endless", HttpReply::Endless());
  curl_http_client client(log_.Sink(), "", "", server_.Url("/endless"), "");
  // The reply never ends, so the client gives up with CURLE_FILESIZE_EXCEEDED: there is a cap on
  // how much of an answer it reads.
  EXPECT_EQ(CURLE_FILESIZE_EXCEEDED, client.Upload(server_.Url("/endless"), {{"config", config}},
                                                   config, "tb.action.upload_usr_config"));
  ASSERT_EQ(1u, log_.replies.size());
  EXPECT_THAT(log_.replies[0].arguments, ::testing::ElementsAre("fail", "网络错误：上传失败！"));
}

class DownloadTest : public ::testing::Test {
 protected:
  // Download returns only once the transfer has ended, so callers read the log and the disk right
  // after. The client is returned so a caller can keep it alive longer.
  std::shared_ptr<curl_http_client> Run(
      const std::string& url, const std::string& folder_text, const std::string& id = "1",
      const ns_http_client::TransferLimits& limits = ns_http_client::kDownloadLimits) {
    auto client =
        std::make_shared<curl_http_client>(log_.Sink(), kDownloadName, id, url, folder_text);
    client->set_limits(limits);
    http_client_manager::GetInstance()->Add(url, client);
    client->Download(program_.path(), url, folder_text);
    return client;
  }
  // Expects at least one reply; back() on an empty log is undefined.
  const Reply& Last() { return log_.replies.back(); }

  TempDir program_;
  HttpTestServer server_;
  ReplyLog log_;
};

TEST_F(DownloadTest, ReportsProgressThenTheFinishedFile) {
  // 40000 bytes sent in 4 pieces, 20 ms apart, so more than one progress reply goes out before the
  // end.
  HttpReply reply = HttpReply::Ok(std::string(40000, 'x'));
  reply.pieces = 4;
  reply.piece_delay_ms = 20;
  server_.SetReply("/f/a.zip", reply);
  const std::string url = server_.Url("/f/a.zip");
  Run(url, "replays\\new\\", "abc");

  ASSERT_FALSE(log_.replies.empty());
  for (const Reply& r : log_.replies) {
    EXPECT_EQ("tb.action.download_local_video#abc", r.name);
    EXPECT_EQ("download_local_video#abc", r.arguments.at(1));
    EXPECT_EQ(url, r.arguments.at(2));
    EXPECT_EQ(program_.Child("replays/new"), r.arguments.at(3));
  }
  const std::vector<std::string> statuses = log_.Statuses();
  EXPECT_EQ("ok", statuses.back());
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ("progress", statuses.front());
  // The reply just before "ok" is the last progress reply, at exactly 100 percent, formatted with
  // two decimals.
  EXPECT_EQ("100.00", log_.replies[log_.replies.size() - 2].arguments.at(4));
  EXPECT_EQ(program_.Child("replays/new/a.zip"), Last().arguments.at(4));
  EXPECT_EQ(std::string(40000, 'x'), ReadFile(program_.Child("replays/new/a.zip")));
  EXPECT_FALSE(Exists(program_.Child("replays/new/a.zip.tamblin-partial")));
  // The finished client has taken itself out of the registry.
  EXPECT_EQ(nullptr, http_client_manager::GetInstance()->Find(url));
}

TEST_F(DownloadTest, FinishedFilesLandWhereTheNamesSay) {
  struct Case {
    const char* target;
    const char* folder_text;
    const char* final_name;
  };
  // "r\\dl" makes the folder r and the name "dl" + "a.zip", which is r/dla.zip.
  const Case cases[] = {
      {"/a.zip", "r\\dl", "r/dla.zip"},
      {"/file", "r\\", "r/file"},
      {"/a.tar.gz", "r\\", "r/a.tar.gz"},
  };
  for (const Case& c : cases) {
    server_.SetReply(c.target, HttpReply::Ok(c.target));
    Run(server_.Url(c.target), c.folder_text);
    EXPECT_EQ("ok", Last().arguments.at(0)) << c.target;
    EXPECT_EQ(c.target, ReadFile(program_.Child(c.final_name))) << c.target;
  }
  // "dl" without a separator names no folder.
  EXPECT_FALSE(Exists(program_.Child("r/dl")));
}

TEST_F(DownloadTest, AnExistingFileIsReplacedAndAnEmptyBodyIsAnEmptyFile) {
  ASSERT_EQ(0, mkdir(program_.Child("d").c_str(), 0700));
  WriteFile(program_.Child("d/a.zip"), "old contents");
  server_.SetReply("/a.zip", HttpReply::Ok("new"));
  Run(server_.Url("/a.zip"), "d\\");
  EXPECT_EQ("ok", Last().arguments.at(0));
  EXPECT_EQ("new", ReadFile(program_.Child("d/a.zip")));

  server_.SetReply("/empty.txt", HttpReply::Ok(""));
  Run(server_.Url("/empty.txt"), "d\\");
  EXPECT_EQ("ok", Last().arguments.at(0));
  // An empty body still produces a regular file, so an empty body is not treated as a failure.
  EXPECT_TRUE(IsFile(program_.Child("d/empty.txt")));
  EXPECT_EQ("", ReadFile(program_.Child("d/empty.txt")));
}

TEST_F(DownloadTest, AChunkedAnswerReportsNoProgress) {
  HttpReply reply = HttpReply::Ok("");
  // With no Content-Length the total is unknown, so no percentage can be reported and "ok" is the
  // only reply.
  reply.content_length = false;
  reply.headers.emplace_back("Transfer-Encoding", "chunked");
  reply.body = "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
  reply.pieces = 3;
  reply.piece_delay_ms = 20;
  server_.SetReply("/c.txt", reply);
  Run(server_.Url("/c.txt"), "d\\");
  EXPECT_THAT(log_.Statuses(), ::testing::ElementsAre("ok"));
  EXPECT_EQ("hello world", ReadFile(program_.Child("d/c.txt")));
}

TEST_F(DownloadTest, FailuresCarryTheirTextsAndLeaveNoPartialFile) {
  HttpReply partial = HttpReply::Status(206, "part");
  server_.SetReply("/p.bin", partial);
  // No replay comes near the size limit; this one never ends.
  server_.SetReply("/endless.StormReplay", HttpReply::Endless());
  // 80 bytes over 4 s: never silent for long, and yet going nowhere.
  HttpReply trickle = HttpReply::Ok(std::string(80, 't'));
  trickle.content_length = false;
  trickle.pieces = 80;
  trickle.piece_delay_ms = 50;
  server_.SetReply("/trickle.StormReplay", trickle);
  ns_http_client::TransferLimits short_span = ns_http_client::kDownloadLimits;
  short_span.low_speed_time_ms = 500;
  struct Case {
    std::string url;
    const char* name;
    const char* text;
    ns_http_client::TransferLimits limits = ns_http_client::kDownloadLimits;
  };
  // 206 counts as a failure like any status other than success. The endless reply hits the size
  // cap (63). The trickle keeps arriving but stays below the speed floor for longer than 500 ms,
  // so it times out (28). Every case leaves d empty, with no partial file left behind.
  const Case cases[] = {
      {server_.Url("/p.bin"), "p.bin", "网络错误：0\n状态码：206"},
      {server_.Url("/none.bin"), "none.bin", "网络错误：0\n状态码：404"},
      {RefusedUrl("/r.bin"), "r.bin", "错误码：7，连接不到服务器！\n状态码：0"},
      {server_.Url("/endless.StormReplay"), "endless.StormReplay", "网络错误：63\n状态码：0"},
      {server_.Url("/trickle.StormReplay"), "trickle.StormReplay", "网络错误：28\n状态码：0",
       short_span},
  };
  for (const Case& c : cases) {
    Run(c.url, "d\\", "1", c.limits);
    EXPECT_EQ("fail", Last().arguments.at(0)) << c.url;
    EXPECT_EQ(c.text, Last().arguments.at(4)) << c.url;
    EXPECT_FALSE(Exists(program_.Child(std::string("d/") + c.name))) << c.url;
    EXPECT_TRUE(testing_support::FolderNames(program_.Child("d")).empty()) << c.url;
    EXPECT_EQ(nullptr, http_client_manager::GetInstance()->Find(c.url));
  }
}

TEST_F(DownloadTest, AFailedMoveIsAFailureNotAFinishedFile) {
  // A folder holds the final name: the finished file cannot go there.
  ASSERT_EQ(0, mkdir(program_.Child("d").c_str(), 0700));
  // The rename onto a folder fails. The reply is then "fail", and the partial file is removed, so
  // only the blocking folder is left.
  ASSERT_EQ(0, mkdir(program_.Child("d/a.zip").c_str(), 0755));
  server_.SetReply("/a.zip", HttpReply::Ok("data"));
  Run(server_.Url("/a.zip"), "d\\");
  EXPECT_EQ("fail", Last().arguments.at(0));
  EXPECT_EQ(std::vector<std::string>{"a.zip"}, testing_support::FolderNames(program_.Child("d")));
}

TEST_F(DownloadTest, PathsThatEscapeOrCannotBeMadeFailWithoutTraffic) {
  WriteFile(program_.Child("blocker"), "a file, not a folder");
  server_.SetReply("/a.zip", HttpReply::Ok("data"));
  const struct {
    std::string folder_text;
    const char* target;
    std::string text;
  } cases[] = {
      {"..\\", "/a.zip", curl_http_client::kRefusedPathText},
      {std::string("..\0x\\", 5), "/a.zip", curl_http_client::kRefusedPathText},
      {"a\\..\\..\\", "/a.zip", curl_http_client::kRefusedPathText},
      {"\\tmp\\", "/a.zip", curl_http_client::kRefusedPathText},
      {"/tmp/", "/a.zip", curl_http_client::kRefusedPathText},
      {"", "/..", curl_http_client::kRefusedPathText},
      {"blocker\\sub\\", "/a.zip", "网络错误：23\n状态码：0"},
  };
  for (const auto& c : cases) {
    Run(server_.Url(c.target), c.folder_text);
    EXPECT_EQ("fail", Last().arguments.at(0)) << c.folder_text;
    EXPECT_EQ(c.text, Last().arguments.at(4)) << c.folder_text;
  }
  EXPECT_EQ(0u, server_.request_count());
  // The folder above the program folder is where "..\\" would have put the file.
  const std::string above = program_.path().substr(0, program_.path().rfind('/'));
  EXPECT_FALSE(Exists(above + "/a.zip"));
}

// Downloads are the user's alone: the file 0600 (a file it replaces
// included), each folder made for it 0700.
TEST_F(DownloadTest, DownloadsAndTheirFoldersAreTheUsersAlone) {
  auto mode_of = [](const std::string& path) {
    struct stat st;
    EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
    return st.st_mode & 0777;
  };
  server_.SetReply("/a.zip", HttpReply::Ok("data"));
  Run(server_.Url("/a.zip"), "replays\\new\\");
  ASSERT_EQ("ok", Last().arguments.at(0));
  EXPECT_EQ(0600u, mode_of(program_.Child("replays/new/a.zip")));
  EXPECT_EQ(0700u, mode_of(program_.Child("replays")));
  EXPECT_EQ(0700u, mode_of(program_.Child("replays/new")));

  WriteFile(program_.Child("replays/b.zip"), "old");
  // The old file is 0644; after the download it must read 0600, so its mode is not kept from the
  // file it replaces.
  ASSERT_EQ(0, chmod(program_.Child("replays/b.zip").c_str(), 0644));
  server_.SetReply("/b.zip", HttpReply::Ok(""));
  Run(server_.Url("/b.zip"), "replays\\");
  ASSERT_EQ("ok", Last().arguments.at(0));
  EXPECT_EQ(0600u, mode_of(program_.Child("replays/b.zip")));
}

// A download killed midway (kill -9) leaves its partial file, which nobody
// holds any more: the next download into that folder removes it. A partial
// file still held (a download running in another process) stays, and so
// does every file the client did not name as its partial file, finished
// downloads whose names end in ".tmp" or ".part" included.
TEST_F(DownloadTest, OnlyTheClientsOwnAbandonedPartialFilesAreRemoved) {
  ASSERT_EQ(0, mkdir(program_.Child("d").c_str(), 0700));
  WriteFile(program_.Child("d/killed.zip.tamblin-partial"), std::string(30000, 'k'));
  // A folder with the partial suffix is not a partial file the client wrote, so it stays.
  ASSERT_EQ(0, mkdir(program_.Child("d/folder.tamblin-partial").c_str(), 0700));
  const char* const others[] = {"notes.txt", "notes.tmp", "a.zip.tmp", "video.part",
                                "x.tamblin-partial.bak"};
  for (const char* other : others) WriteFile(program_.Child("d/") + other, other);
  // flock locks belong to an open file description, so the client's own open of this name
  // conflicts with this one even within the same process. That is how a download in another
  // process is stood in for here.
  const int held = open(program_.Child("d/running.zip.tamblin-partial").c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));

  server_.SetReply("/a.zip", HttpReply::Ok("data"));
  Run(server_.Url("/a.zip"), "d\\");
  EXPECT_EQ("ok", Last().arguments.at(0));
  EXPECT_FALSE(Exists(program_.Child("d/killed.zip.tamblin-partial")));
  EXPECT_TRUE(Exists(program_.Child("d/running.zip.tamblin-partial")));
  EXPECT_TRUE(Exists(program_.Child("d/folder.tamblin-partial")));
  for (const char* other : others) {
    EXPECT_EQ(other, ReadFile(program_.Child("d/") + other)) << other;
  }
  EXPECT_EQ("data", ReadFile(program_.Child("d/a.zip")));

  // A download of the same name as the held one fails and leaves it alone.
  server_.SetReply("/running.zip", HttpReply::Ok("other"));
  // Its partial name is the held one, which cannot be taken, so the download fails without writing
  // a final file.
  Run(server_.Url("/running.zip"), "d\\");
  EXPECT_EQ("fail", Last().arguments.at(0));
  EXPECT_TRUE(Exists(program_.Child("d/running.zip.tamblin-partial")));
  EXPECT_FALSE(Exists(program_.Child("d/running.zip")));
  // Releases the lock only after the checks above.
  close(held);
}

// The program's files and its settings are never what a download writes:
// not the program folder itself, not its own folders, not through a link
// (wherever it leads), and not under the name of the client's partial
// files. Each is refused with its text before anything is asked of the
// server or made, and the files and folders stay as they were.
TEST_F(DownloadTest, ADownloadNeverReplacesTheProgramOrItsSettings) {
  const char* const program_files[] = {"TamblinClient",           "TamblinReplayWorker",
                                       "resources.pak",           "render/libTamblinRender.so",
                                       "config/HosSetting.tbcfg", "config/LocalInfo.ini",
                                       "locales/zh-CN.pak"};
  for (const char* folder : {"render", "config", "locales"}) {
    ASSERT_EQ(0, mkdir(program_.Child(folder).c_str(), 0700));
  }
  for (const char* file : program_files) WriteFile(program_.Child(file), "the program's own");
  // top is an absolute link to the program folder; settings is a relative link to config; d/inner
  // links to d/other; elsewhere leads outside the program folder altogether.
  ASSERT_EQ(0, symlink(program_.path().c_str(), program_.Child("top").c_str()));
  ASSERT_EQ(0, symlink("config", program_.Child("settings").c_str()));
  ASSERT_EQ(0, mkdir(program_.Child("d").c_str(), 0700));
  ASSERT_EQ(0, mkdir(program_.Child("d/other").c_str(), 0700));
  ASSERT_EQ(0, symlink("other", program_.Child("d/inner").c_str()));
  TempDir elsewhere;
  ASSERT_EQ(0, symlink(elsewhere.path().c_str(), program_.Child("elsewhere").c_str()));
  const std::vector<std::string> names_before = testing_support::FolderNames(program_.path());

  const std::string program_place = curl_http_client::kProgramFolderText;
  const struct {
    const char* folder_text;
    const char* target;
    std::string text;
  } cases[] = {
      {"", "/resources.pak", program_place},
      {"", "/TamblinReplayWorker", program_place},
      {"", "/TamblinUpdater", program_place},
      {".\\", "/TamblinClient", program_place},
      {"Tamblin", "/Client", program_place},
      {"render\\", "/libTamblinRender.so", program_place},
      {"config\\", "/HosSetting.tbcfg", program_place},
      {"config/", "/LocalInfo.ini", program_place},
      {"config\\new\\", "/a.zip", program_place},
      {"locales\\", "/zh-CN.pak", program_place},
      // Links, wherever they lead, are not followed: what the folder is
      // judged by must be where the file lands. No folder is made in the
      // one a link leads to.
      {"top\\", "/resources.pak", curl_http_client::kLinkedFolderText},
      {"settings\\", "/HosSetting.tbcfg", curl_http_client::kLinkedFolderText},
      {"settings\\new\\", "/a.zip", curl_http_client::kLinkedFolderText},
      {"elsewhere\\", "/a.zip", curl_http_client::kLinkedFolderText},
      {"d\\inner\\deeper\\", "/a.zip", curl_http_client::kLinkedFolderText},
      {"d\\", "/a.zip.tamblin-partial", curl_http_client::kPartialNameText},
  };
  for (const auto& c : cases) {
    server_.SetReply(std::string("/x") + c.target, HttpReply::Ok("the server's"));
    // The "/x" prefix gives each URL a directory, so the file name is the last segment and each
    // case gets a route of its own.
    const std::string url = server_.Url("/x") + c.target;
    Run(url, c.folder_text);
    EXPECT_EQ("fail", Last().arguments.at(0)) << c.folder_text << c.target;
    EXPECT_EQ(c.text, Last().arguments.at(4)) << c.folder_text << c.target;
    EXPECT_EQ(nullptr, http_client_manager::GetInstance()->Find(url));
  }
  // Every refusal comes before any request, so the server saw nothing.
  EXPECT_EQ(0u, server_.request_count());
  for (const char* file : program_files) {
    EXPECT_EQ("the program's own", ReadFile(program_.Child(file))) << file;
  }
  EXPECT_EQ(names_before, testing_support::FolderNames(program_.path()));
  EXPECT_EQ((std::vector<std::string>{"HosSetting.tbcfg", "LocalInfo.ini"}),
            testing_support::FolderNames(program_.Child("config")));
  EXPECT_EQ((std::vector<std::string>{"inner", "other"}),
            testing_support::FolderNames(program_.Child("d")));
  // No "deeper" folder was made through the d/inner link.
  EXPECT_TRUE(testing_support::FolderNames(program_.Child("d/other")).empty());
  EXPECT_TRUE(testing_support::FolderNames(elsewhere.path()).empty());
}

// The folder is judged before the transfer, and the file is written in the
// folder judged: one swapped for a link into the program's settings while
// the body is held writes nothing there, and the download fails rather than
// name to the page a file that is not at that name.
TEST_F(DownloadTest, AFolderSwappedForALinkDuringTheTransferLeavesTheSettingsAlone) {
  ASSERT_EQ(0, mkdir(program_.Child("config").c_str(), 0700));
  WriteFile(program_.Child("config/HosSetting.tbcfg"), "the player's settings");
  ASSERT_EQ(0, mkdir(program_.Child("d").c_str(), 0700));
  HttpReply held = HttpReply::Ok("the server's");
  // The body is held until ReleaseHeldBodies, so the swap happens after the folder has been judged
  // but before any byte of the body is written.
  held.hold_body = true;
  server_.SetReply("/HosSetting.tbcfg", held);
  const std::string url = server_.Url("/HosSetting.tbcfg");
  // The body waits for the swap.
  bool swapped = false;
  const auto swap = [&] {
    swapped = true;
    // d is moved aside to "judged", and a link named d to config takes its place.
    EXPECT_EQ(0, rename(program_.Child("d").c_str(), program_.Child("judged").c_str()));
    EXPECT_EQ(0, symlink("config", program_.Child("d").c_str()));
    server_.ReleaseHeldBodies();
  };
  auto client = std::make_shared<curl_http_client>(AtFirstProgress(&log_, swap), kDownloadName, "1",
                                                   url, "d\\");
  http_client_manager::GetInstance()->Add(url, client);
  client->Download(program_.path(), url, "d\\");
  // Shows that a progress reply came, and with it the swap, before the body was sent.
  EXPECT_TRUE(swapped);
  EXPECT_EQ("the player's settings", ReadFile(program_.Child("config/HosSetting.tbcfg")));
  EXPECT_EQ(std::vector<std::string>{"HosSetting.tbcfg"},
            testing_support::FolderNames(program_.Child("config")));
  EXPECT_EQ("fail", Last().arguments.at(0));
  // Nothing is left in the folder the download judged; its partial file has been removed.
  EXPECT_TRUE(testing_support::FolderNames(program_.Child("judged")).empty());
}

// A disk that fills up during a download is named as such, not as a
// network error, and leaves no partial file.
TEST_F(DownloadTest, ADownloadOntoAFullDiskSaysSoAndLeavesNothing) {
  server_.SetReply("/big.StormReplay", HttpReply::Ok(std::string(200 * 1024, 'b')));
  ASSERT_EQ(0, mkdir(program_.Child("d").c_str(), 0700));
  // Both a limit of zero bytes and one of 1000 bytes fall far short of the 200 KiB body.
  for (const rlim_t room : {rlim_t{0}, rlim_t{1000}}) {
    SCOPED_TRACE(room);
    {
      // The limit lasts only while `full` is alive, so the checks after this block run without it.
      testing_support::FullDisk full(room);
      Run(server_.Url("/big.StormReplay"), "d\\");
    }
    EXPECT_EQ("fail", Last().arguments.at(0));
    EXPECT_EQ(curl_http_client::kDiskFullText, Last().arguments.at(4));
    EXPECT_TRUE(testing_support::FolderNames(program_.Child("d")).empty());
  }
  // The file-size limit fails a write with EFBIG; a disk that is really
  // full fails it with ENOSPC, which must read the same.
  testing_support::SmallFileSystem small(program_.Child("d"),
                                         testing_support::SmallFileSystem::kWritable);
  // A file system small enough to fill needs a mount, which may not be allowed; the test then ends
  // here with only the first part checked.
  if (!small.mounted()) {
    GTEST_SKIP() << "a full disk (ENOSPC) needs a small file system mounted, which this user "
                    "may not do; only the file-size limit (EFBIG) was tried";
  }
  Run(server_.Url("/big.StormReplay"), "d\\");
  EXPECT_EQ("fail", Last().arguments.at(0));
  EXPECT_EQ(curl_http_client::kDiskFullText, Last().arguments.at(4));
  EXPECT_TRUE(testing_support::FolderNames(program_.Child("d")).empty());
}

TEST(DownloadRegistryTest, AUrlRunsOnceAtATime) {
  http_client_manager* manager = http_client_manager::GetInstance();
  auto first = std::make_shared<curl_http_client>(nullptr, kDownloadName, "1", "u://same", "");
  auto second = std::make_shared<curl_http_client>(nullptr, kDownloadName, "2", "u://same", "");
  // A second client for the same URL is not added while the first is registered, and Find still
  // returns the first.
  EXPECT_TRUE(manager->AddIfAbsent("u://same", first));
  EXPECT_FALSE(manager->AddIfAbsent("u://same", second));
  EXPECT_EQ(first, manager->Find("u://same"));
  manager->Remove(second.get());
  EXPECT_EQ(nullptr, manager->Find("u://same"));
  EXPECT_TRUE(manager->AddIfAbsent("u://same", second));
  manager->Remove(second.get());
}

// A download held from its first progress reply moves no further, neither
// on the page nor on disk, until it is let go from another thread; then it
// ends whole. A held download that is cancelled ends as cancelled.
TEST(TransferPauseTest, AHeldDownloadMovesNoFurtherUntilLetGo) {
  HttpTestServer server;
  const std::string whole(256 * 1024, 'w');
  // Nothing past the first piece can have come when the first progress
  // reply goes out.
  HttpReply in_pieces = HttpReply::Ok(whole);
  // 256 KiB in 4 pieces, 100 ms apart: when the first progress reply goes out, at most the first
  // piece has arrived.
  in_pieces.pieces = 4;
  in_pieces.piece_delay_ms = 100;
  server.SetReply("/held.StormReplay", in_pieces);
  server.SetReply("/cancelled.StormReplay", in_pieces);
  TempDir program;
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled while held" : "let go");
    const std::string file = cancel ? "cancelled.StormReplay" : "held.StormReplay";
    const std::string url = server.Url("/" + file);
    ReplyLog log;
    curl_http_client* running = nullptr;
    std::atomic<bool> held{false};
    // Written on the transfer thread before `held` is set. The atomic store and load of `held`
    // order that write before the main thread reads it.
    CURLcode held_result = CURLE_FAILED_INIT;
    const auto hold = [&] {
      // Pause is called from inside the sink, on the transfer's own thread, while the transfer is
      // running.
      held_result = running->Pause();
      held = true;
    };
    auto client = std::make_shared<curl_http_client>(AtFirstProgress(&log, hold), kDownloadName,
                                                     "1", url, "held\\");
    running = client.get();
    // Before Download starts there is no transfer to pause.
    EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, client->Pause()) << "nothing runs yet";
    http_client_manager::GetInstance()->Add(url, client);
    std::atomic<bool> over{false};
    std::thread transfer([&] {
      client->Download(program.path(), url, "held\\");
      over = true;
    });
    while (!held && !over) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(CURLE_OK, held_result);
    std::string held_at;
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      // Taken under the lock, because the transfer thread may still be appending replies.
      held_at = log.replies.back().arguments.at(4);
    }
    // 600 ms is twice the 300 ms the remaining three pieces would take, so a transfer that was not
    // held would have finished by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      for (const Reply& reply : log.replies) {
        if (reply.arguments.at(0) == "progress" && reply.arguments.at(4) != held_at) {
          ADD_FAILURE() << "moved from " << held_at << " to " << reply.arguments.at(4);
        }
        EXPECT_EQ("progress", reply.arguments.at(0));
      }
    }
    EXPECT_NE("100.00", held_at);
    EXPECT_FALSE(Exists(program.Child("held/" + file)));
    if (cancel) {
      // Cancelling a held transfer ends it, and afterwards Resume finds nothing to resume.
      client->Cancel();
      EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, client->Resume()) << "a cancelled client";
    } else {
      EXPECT_EQ(CURLE_OK, client->Resume()) << "the download ended while held";
    }
    // Join before reading the statuses, which are read without the lock.
    transfer.join();
    EXPECT_EQ(cancel ? "cancel" : "ok", log.Statuses().back());
    if (!cancel) {
      EXPECT_EQ(whole, ReadFile(program.Child("held/" + file)));
    }
    EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, client->Resume()) << "nothing runs any more";
  }
}

}  // namespace
