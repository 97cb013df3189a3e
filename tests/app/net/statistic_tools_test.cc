/*
 * Tests how the statistics reporter names the machine and sends its reports. Adapter addresses
 * become an id text, then a 32-character digest, and each report pairs that id with a check value
 * made from it and the action number. The report tests point every service at a local test server
 * through the host override variable, so each report's GET can be read back from the recorded
 * requests. Other tests call SendStatisticRequest directly to see its libcurl result for
 * time-outs, oversized answers, certificates and refused connections. A global environment,
 * registered before any test runs, sets libcurl up for all of them.
 */
#include "app/net/statistic_tools.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/net/service_hosts.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env_var.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::RecordedRequest;
using testing_support::ScopedEnvVar;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

// The digests of "unknown" and of one adapter 00-1A-2B-3C-4D-5E, and their
// check values for a login, worked out apart from the program.
constexpr char kUnknownUid[] = "ad921d60486366258809553a3db49a4a";
// Each check value pairs a digest with the action number it was made for: login is action 5 and
// setup action 6, as the report table below shows.
constexpr char kUnknownLoginVerify[] = "9071b80e8177fe43f806cc58173b96cf";
constexpr char kUnknownSetupVerify[] = "789c067f54e26dc2b6ace62cbce5e9a5";
constexpr char kOneAdapterUid[] = "087d65510ff131f5d916534e8040cccc";
constexpr char kOneAdapterLoginVerify[] = "41cac17d557b32628a9e4b9582952bd2";

// Its id text writes each byte in decimal in brackets, so 0x1A becomes [26] and 0x5E becomes [94].
const std::vector<unsigned char> kEthernet = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// Gives host and port with no scheme, which the host override takes as plain HTTP.
std::string HostOf(const HttpTestServer& server) {
  return "127.0.0.1:" + std::to_string(server.port());
}

TEST(MachineIdTextTest, TheAdaptersThatNameTheMachineInListOrder) {
  const std::vector<unsigned char> wifi = {0xF0, 0x9F, 0xC2, 0x01, 0x02, 0xFF};
  std::vector<unsigned char> infiniband(20);
  // Holds the 20 bytes 1 to 20, longer than the 8 an address may give, so only [1] to [8] should
  // appear.
  for (size_t i = 0; i < infiniband.size(); ++i) infiniband[i] = static_cast<unsigned char>(i + 1);
  struct Case {
    const char* what;
    std::vector<AdapterAddress> adapters;
    std::string text;
  };
  const Case cases[] = {
      {"no adapters", {}, "unknown"},
      {"one ethernet adapter", {{kEthernet, false}}, "[0][26][43][60][77][94]"},
      {"several, in list order",
       {{wifi, false}, {kEthernet, false}},
       "[240][159][194][1][2][255][0][26][43][60][77][94]"},
      {"the loopback left out",
       {{{0, 0, 0, 0, 0, 1}, true}, {kEthernet, false}},
       "[0][26][43][60][77][94]"},
      {"an empty address left out", {{{}, false}, {kEthernet, false}}, "[0][26][43][60][77][94]"},
      {"an all-zero address left out",
       {{kEthernet, false}, {{0, 0, 0, 0, 0, 0}, false}},
       "[0][26][43][60][77][94]"},
      {"only adapters that say nothing", {{{}, false}, {{0, 0, 0, 0, 0, 0}, true}}, "unknown"},
      {"a long address gives its first 8 bytes", {{infiniband, false}}, "[1][2][3][4][5][6][7][8]"},
  };
  // A loopback, empty or all-zero address adds nothing; when nothing is left the text is unknown.
  for (const Case& c : cases) EXPECT_EQ(c.text, MachineIdText(c.adapters)) << c.what;
}

TEST(MachineIdTextTest, TheIdAndCheckValueAreTheSaltedDigests) {
  EXPECT_EQ(kUnknownUid, MachineIdFor({}));
  EXPECT_EQ(kUnknownLoginVerify, CStatisticTools::MakeVerify(kUnknownUid, 5));
  EXPECT_EQ(kUnknownSetupVerify, CStatisticTools::MakeVerify(kUnknownUid, 6));
  EXPECT_EQ(kOneAdapterUid, MachineIdFor({{kEthernet, false}}));
  EXPECT_EQ(kOneAdapterLoginVerify, CStatisticTools::MakeVerify(kOneAdapterUid, 5));
}

TEST(MachineIdTextTest, ThisMachinesLoopbackIsListedAndFlagged) {
  const unsigned loopback_index = if_nametoindex("lo");
  if (loopback_index == 0) GTEST_SKIP() << "no loopback interface here";
  bool flagged = false;
  for (const AdapterAddress& adapter : ReadAdapterAddresses()) {
    EXPECT_LE(adapter.bytes.size(), 8u);
    flagged = flagged || adapter.loopback;
  }
  EXPECT_TRUE(flagged);
  const std::string uid = CStatisticTools::GetUid();
  // Whatever the adapters are, the id is 32 lowercase hex digits.
  EXPECT_EQ(32u, uid.size());
  EXPECT_EQ(std::string::npos, uid.find_first_not_of("0123456789abcdef")) << uid;
}

TEST(StatisticToolsTest, TheWriteCallBackKeepsBytesOnlyWhenGivenAString) {
  std::string body = "a";
  // The callback appends size times count bytes, here 2 by 3 for six, and returns that product; a
  // smaller return would make libcurl abort the transfer, so without a string it still claims all
  // six.
  EXPECT_EQ(6u, CStatisticTools::WriteCallback("bcdefg", 2, 3, &body));
  EXPECT_EQ("abcdefg", body);
  EXPECT_EQ(6u, CStatisticTools::WriteCallback("bcdefg", 3, 2, nullptr));
}

class StatisticReportTest : public ::testing::Test {
 protected:
  HttpTestServer server_;
  // Members start in declaration order, so the server already has its port when the override is
  // built from it.
  ScopedEnvVar host_{kServiceHostOverrideVariable, HostOf(server_)};
  CefRefPtr<CStatisticTools> reporter_ = new CStatisticTools();
};

TEST_F(StatisticReportTest, EachActionSendsItsQueryAsWritten) {
  server_.SetReply("/stat.php", HttpReply::Ok("thanks"));
  struct Case {
    void (CStatisticTools::*report)();
    int action;
    const char* product;
  };
  const Case cases[] = {
      {&CStatisticTools::ReportAction0, 0, "divire"},
      {&CStatisticTools::ReportAction1, 1, "divire"},
      {&CStatisticTools::ReportAction2, 2, "divire"},
      {&CStatisticTools::ReportAction3, 3, "divire"},
      {&CStatisticTools::ReportAction4, 4, "divire"},
      {&CStatisticTools::ReportLogin, 5, "divire"},
      {&CStatisticTools::ReportSetup, 6, "diviresetup"},
  };
  const std::string uid = CStatisticTools::GetUid();
  for (const Case& c : cases) {
    // Counting before and after each call shows that a report has sent exactly one request by the
    // time it returns.
    const size_t before = server_.request_count();
    (reporter_.get()->*c.report)();
    ASSERT_EQ(before + 1, server_.request_count()) << c.action;
    const RecordedRequest request = server_.requests().back();
    EXPECT_EQ("GET", request.method);
    // For example ReportLogin sends action=5, the uid, MakeVerify(uid, 5) and version=divire; only
    // setup names the other product.
    EXPECT_EQ("/stat.php?action=" + std::to_string(c.action) + "&uid=" + uid +
                  "&verify=" + CStatisticTools::MakeVerify(uid, c.action) + "&version=" + c.product,
              request.target);
  }
}

TEST_F(StatisticReportTest, ARedirectIsFollowed) {
  HttpReply moved = HttpReply::Status(302);
  moved.headers = {{"Location", "/elsewhere/stat.php"}};
  server_.SetReply("/stat.php", moved);
  server_.SetReply("/elsewhere/stat.php", HttpReply::Ok("thanks"));
  // The first request gets the 302, and libcurl follows its Location to a second request on the
  // same server.
  reporter_->ReportLogin();
  const std::vector<RecordedRequest> requests = server_.requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("/elsewhere/stat.php", requests[1].target);
}

TEST_F(StatisticReportTest, AnyAnswerEndsTheReportQuietly) {
  // The answer is never looked at, whatever it is.
  for (int status : {200, 404, 500}) {
    server_.SetReply("/stat.php", HttpReply::Status(status, "ignored"));
    reporter_->ReportSetup();
  }
  // One request per report, and no retry after a 404 or 500.
  EXPECT_EQ(3u, server_.request_count());
}

TEST_F(StatisticReportTest, AServerThatNeverAnswersIsLeftAtTheTimeOut) {
  server_.SetReply("/stat.php", HttpReply::Silent());
  // A 300 ms limit against a server that takes the request and never answers ends in a time-out,
  // with the request still counted once.
  EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, SendStatisticRequest(server_.Url("/stat.php?action=5"), 300));
  EXPECT_EQ(1u, server_.request_count());
}

TEST_F(StatisticReportTest, AnAnswerWithoutEndIsCutOffAtItsLimit) {
  server_.SetReply("/stat.php", HttpReply::Endless());
  // The whole limit is the program's: the cut comes long before it.
  EXPECT_EQ(CURLE_FILESIZE_EXCEEDED,
            SendStatisticRequest(server_.Url("/stat.php?action=5"), kStatisticTimeoutMs));
  // A long answer within the limit is still read to its end.
  server_.SetReply("/stat.php", HttpReply::Ok(std::string(kStatisticReplyMaxBytes, 'a')));
  // A body of exactly the limit is read to its end, so the limit is the most bytes allowed, not a
  // bound to stay under.
  EXPECT_EQ(CURLE_OK, SendStatisticRequest(server_.Url("/stat.php?action=5"), kStatisticTimeoutMs));
}

// Reports to an https service go only to a server whose certificate
// verifies for its name.
TEST(StatisticSecureTest, AnHttpsServiceIsReportedToOnlyWithAVerifiedCertificate) {
  const struct {
    testing_support::ServerCertificate certificate;
    CURLcode result;
  } cases[] = {
      {testing_support::ServerCertificate::kTrusted, CURLE_OK},
      {testing_support::ServerCertificate::kSelfSigned, CURLE_PEER_FAILED_VERIFICATION},
      {testing_support::ServerCertificate::kOtherHost, CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const auto& c : cases) {
    HttpTestServer server(c.certificate);
    server.SetReply("/stat.php", HttpReply::Ok("thanks"));
    EXPECT_EQ(c.result,
              SendStatisticRequest(server.Url("/stat.php?action=5"), kStatisticTimeoutMs));
    ScopedEnvVar https_service(kServiceHostOverrideVariable, "https://" + server.HostAndPort());
    CefRefPtr<CStatisticTools> reporter = new CStatisticTools();
    reporter->ReportLogin();
    // A trusted certificate gives two requests, the direct one and the report; a failed
    // verification stops both before any request reaches the server.
    EXPECT_EQ(c.result == CURLE_OK ? 2u : 0u, server.request_count());
  }
}

TEST(StatisticRefusedTest, ARefusedConnectionIsSilent) {
  // A port bound but never listened on refuses every connection.
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  // Port 0 in the zeroed address lets bind pick a free port, which getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  socklen_t length = sizeof(address);
  ASSERT_EQ(0, getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length));
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  EXPECT_EQ(CURLE_COULDNT_CONNECT,
            SendStatisticRequest("http://" + host + "/stat.php", kStatisticTimeoutMs));
  ScopedEnvVar override_host(kServiceHostOverrideVariable, host);
  CefRefPtr<CStatisticTools> reporter = new CStatisticTools();
  reporter->ReportLogin();
  // The socket stays open until the report is done, so the port stays bound and keeps refusing for
  // the whole test.
  close(socket_fd);
}

}  // namespace
