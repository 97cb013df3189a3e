// The main page's uploads and downloads, against a loopback server, with the
// program folder and the replays in the test's own folders.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/replay/replay_document.h"
#include "app/ui/main_window.h"
#include "foundation/directory_tree.h"
#include "foundation/text_encoding.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/cef/browser/cef_task.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using app_ui_test::PageBrowser;
using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::RunPending;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

// Each test gets its own program folder and replays folder, a plain loopback server, a loopback
// server with a trusted certificate, and a fresh window and page browser. Uploads and downloads
// answer through `browser_->sent`, which the helpers below read.
class MainWindowTransferTest : public ::testing::Test {
 protected:
  // Points the executable directory at `program_`, so relative names the page sends, such as
  // "config\\HosSetting.tbcfg" or "video\\", resolve inside the test's own folder.
  void SetUp() override { base::SetExecutableDirectoryForTesting(program_.path()); }
  // Pending tasks run before the task runners shut down, so answers the transfers post to the loop
  // are delivered first. `saved_program_` is captured when the fixture is constructed, before
  // SetUp replaces the directory, and is restored last.
  void TearDown() override {
    RunPending();
    cef_internal::ShutdownTaskRunners();
    base::SetExecutableDirectoryForTesting(saved_program_);
  }

  // Uploads work on a copy in `replays_`, so the shared replay files are never touched; returns
  // the copy's path.
  std::string CopyReplay(const std::string& shared_name) {
    const std::string path = replays_.Child(shared_name);
    testing_support::WriteFile(
        path, testing_support::ReadFile(testing_support::SharedReplaysDir() + "/" + shared_name));
    return path;
  }
  // Unlike the main window tests, every argument is a string. Each message must be claimed by the
  // window, or the test fails here.
  void Send(const std::string& name, const std::vector<std::string>& arguments) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action." + name);
    for (size_t i = 0; i < arguments.size(); ++i) {
      message->GetArgumentList()->SetString(i, arguments[i]);
    }
    EXPECT_TRUE(window_->DispatchProcessMessage(browser_, PID_BROWSER, message));
  }
  // Reads every argument of the `index`-th answer as text. `at` throws when fewer answers were
  // sent, so a missing answer fails loudly.
  std::vector<std::string> Arguments(size_t index) {
    std::vector<std::string> texts;
    CefRefPtr<CefListValue> list = browser_->sent.at(index)->GetArgumentList();
    for (size_t i = 0; i < list->GetSize(); ++i) texts.push_back(list->GetString(i));
    return texts;
  }
  // The account fields go to the https stand-in.
  std::vector<std::string> Upload(const std::string& name, const std::string& target,
                                  const std::string& file) {
    // `target` is only a path; the secure server supplies the scheme, host and port.
    return UploadTo(name, secure_server_.Url(target), file);
  }
  // Expects `browser_->sent` to be empty beforehand, since it waits for one answer and checks that
  // exactly one arrived. Loops that call it more than once clear `sent` first.
  std::vector<std::string> UploadTo(const std::string& name, const std::string& url,
                                    const std::string& file) {
    // The upload arguments in order: address, an app name, an id, the access token, a timestamp, a
    // signature, then the file.
    Send(name, {url, "app", "42", "token", "1700000000", "sig", file});
    browser_->WaitForMessages(1);
    EXPECT_EQ(1u, browser_->sent.size());
    EXPECT_EQ("tb.action." + name, browser_->sent.at(0)->GetName());
    return Arguments(0);
  }

  TempDir program_;
  TempDir replays_;
  HttpTestServer server_;
  HttpTestServer secure_server_{testing_support::ServerCertificate::kTrusted};
  std::string saved_program_ = base::GetExecutableDirectory();
  CefRefPtr<CDuzeVuDuzazMainWindow> window_ = new CDuzeVuDuzazMainWindow();
  CefRefPtr<PageBrowser> browser_ = new PageBrowser();
};

// The multipart body must carry the replay's raw bytes under "replay" with its bare file name, the
// replay's document re-encoded from UTF-8 through UTF-16 to GBK under "info", and the token under
// "access_token". The page hears "ok" and the server's body.
TEST_F(MainWindowTransferTest, AReplayGoesUpWithItsDocumentInGbk) {
  const std::string replay = CopyReplay("HanamuraSL1_89566.StormReplay");
  secure_server_.SetReply("/replay", HttpReply::Ok("{\"ret\":0}"));
  EXPECT_THAT(Upload("upload_local_video", "/replay", replay),
              ::testing::ElementsAre("ok", "{\"ret\":0}"));
  ASSERT_EQ(1u, secure_server_.request_count());
  const std::string body = secure_server_.requests()[0].body;
  EXPECT_NE(std::string::npos,
            body.find("name=\"replay\"; filename=\"HanamuraSL1_89566.StormReplay\""));
  EXPECT_NE(std::string::npos, body.find(testing_support::ReadFile(replay)));
  std::string document;
  // Builds the same document the window is expected to send, so the test compares against the
  // reader's own output.
  ASSERT_TRUE(ReplayToJson(replay, &document));
  EXPECT_NE(std::string::npos,
            body.find("name=\"info\"\r\n\r\n" + Utf16ToGbk(Utf8ToUtf16(document)) + "\r\n"));
  EXPECT_NE(std::string::npos, body.find("name=\"access_token\"\r\n\r\ntoken\r\n"));
}

// A single-player replay and a 4096-byte file of 'x' each answer "fail" with a reason of their
// own.
TEST_F(MainWindowTransferTest, RefusedReplaysSendNothing) {
  const std::string broken = replays_.Child("broken.StormReplay");
  testing_support::WriteFile(broken, std::string(4096, 'x'));
  struct Case {
    std::string path;
    const char* text;
  };
  const Case cases[] = {
      {CopyReplay("AIDragonShire1_75589.StormReplay"),
       "服务器暂不接收人机或自定义教程等单机比赛录像"},
      {broken, "解析录像文件出错：2"},
  };
  for (const Case& c : cases) {
    browser_->sent.clear();
    EXPECT_THAT(Upload("upload_local_video", "/replay", c.path),
                ::testing::ElementsAre("fail", c.text))
        << c.path;
  }
  // A connection count of zero shows the refusal comes before any connection is opened, not merely
  // before a request is sent.
  EXPECT_EQ(0u, secure_server_.connection_count());
}

// The page names the file with a backslash, relative to the program folder. The part carries only
// the last name component and an octet-stream content type.
TEST_F(MainWindowTransferTest, TheConfigurationFileComesFromTheProgramFolder) {
  ASSERT_EQ(0u, CreateDirectoryTree(program_.Child("config")));
  testing_support::WriteFile(program_.Child("config/HosSetting.tbcfg"), "{\"a\":1}");
  secure_server_.SetReply("/config", HttpReply::Ok("saved"));
  EXPECT_THAT(Upload("upload_usr_config", "/config", "config\\HosSetting.tbcfg"),
              ::testing::ElementsAre("ok", "saved"));
  const std::string body = secure_server_.requests().at(0).body;
  EXPECT_NE(std::string::npos,
            body.find("name=\"config\"; filename=\"HosSetting.tbcfg\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n{\"a\":1}\r\n"));
}

// A configuration name that leaves the program folder sends nothing: a page
// could otherwise send any file of the user's away.
TEST_F(MainWindowTransferTest, AConfigurationNameOutsideTheProgramFolderIsRefused) {
  TempDir outside;
  testing_support::WriteFile(outside.Child("secret"), "secret");
  secure_server_.SetReply("/config", HttpReply::Ok("saved"));
  // The names tried: a parent step out to a sibling folder, a long run of ".." before an absolute
  // path, a bare absolute path, a rooted backslash path, and a step back out through "config".
  for (const std::string& name :
       {"..\\" + outside.path().substr(outside.path().rfind('/') + 1) + "\\secret",
        std::string("../../../../../../../../../..") + outside.Child("secret"),
        outside.Child("secret"), std::string("\\etc\\hostname"),
        std::string("config\\..\\..\\secret")}) {
    browser_->sent.clear();
    EXPECT_THAT(Upload("upload_usr_config", "/config", name),
                ::testing::ElementsAre("fail", "上传失败：配置文件必须在程序文件夹之内"))
        << name;
  }
  // As with refused replays, no connection reaches the server for any of these names.
  EXPECT_EQ(0u, secure_server_.connection_count());
}

// The account fields let anyone who reads them act as the player: an upload
// address other than https is sent nothing, whatever the page names, and
// the page hears why.
TEST_F(MainWindowTransferTest, UploadsToAnAddressOtherThanHttpsSendNothing) {
  ASSERT_EQ(0u, CreateDirectoryTree(program_.Child("config")));
  testing_support::WriteFile(program_.Child("config/HosSetting.tbcfg"), "{\"a\":1}");
  const std::string replay = CopyReplay("HanamuraSL1_89566.StormReplay");
  server_.SetReply("/up", HttpReply::Ok("{\"ret\":0}"));
  const std::string plain = server_.Url("/up");
  const std::string host_and_path = plain.substr(plain.find("://") + 3);
  // The addresses tried: plain http, http in capitals, scheme-relative, no scheme, ftp, and empty.
  // Each one is tried with both upload kinds.
  const std::string addresses[] = {
      plain,         "HTTP://" + host_and_path, "//" + host_and_path,
      host_and_path, "ftp://" + host_and_path,  "",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE("\"" + address + "\"");
    for (const auto& upload : {std::make_pair("upload_usr_config", "config\\HosSetting.tbcfg"),
                               std::make_pair("upload_local_video", replay.c_str())}) {
      browser_->sent.clear();
      EXPECT_THAT(UploadTo(upload.first, address, upload.second),
                  ::testing::ElementsAre("fail", "上传地址未使用加密连接，未上传。"))
          << upload.first;
    }
  }
  // Neither server sees a connection, so the refusal precedes the connect for both the plain and
  // the secure server.
  EXPECT_EQ(0u, server_.connection_count());
  EXPECT_EQ(0u, secure_server_.connection_count());

  // The scheme in capitals is https all the same.
  secure_server_.SetReply("/up", HttpReply::Ok("{\"ret\":0}"));
  const std::string secure = secure_server_.Url("/up");
  browser_->sent.clear();
  EXPECT_THAT(UploadTo("upload_usr_config", "HTTPS" + secure.substr(5), "config\\HosSetting.tbcfg"),
              ::testing::ElementsAre("ok", "{\"ret\":0}"));
}

// The 200 ms delay keeps the first download running when the second message for the same address
// arrives.
TEST_F(MainWindowTransferTest, ADownloadRunsOnceAndEndsWithTheFileInPlace) {
  HttpReply reply = HttpReply::Ok(std::string(30000, 'r'));
  reply.delay_ms = 200;
  server_.SetReply("/files/a.bin", reply);
  const std::string url = server_.Url("/files/a.bin");
  Send("download_local_video", {"first", url, "video\\"});
  // The same URL while the first runs: dropped, no reply of its own.
  Send("download_local_video", {"second", url, "video\\"});
  // Progress answers may come before the final one. The wait ends when the latest answer's first
  // argument is "ok".
  testing_support::PumpUntil(
      [&] { return !browser_->sent.empty() && Arguments(browser_->sent.size() - 1)[0] == "ok"; });
  // Each answer carries the first request's tag after "#", which shows the second request produced
  // none.
  for (const auto& message : browser_->sent) {
    EXPECT_EQ("tb.action.download_local_video#first", message->GetName());
  }
  const std::vector<std::string> last = Arguments(browser_->sent.size() - 1);
  // The final answer holds the status, the tagged name, the address, the folder, and the file
  // written into it.
  EXPECT_THAT(last, ::testing::ElementsAre("ok", "download_local_video#first", url,
                                           program_.Child("video"), program_.Child("video/a.bin")));
  EXPECT_EQ(std::string(30000, 'r'), testing_support::ReadFile(program_.Child("video/a.bin")));
  EXPECT_EQ(1u, server_.request_count());
}

TEST_F(MainWindowTransferTest, ServersThatNeverAnswerHoldBackNeitherTheListNorOtherTransfers) {
  TempDir prefix;
  // Points WINEPREFIX at an empty temporary folder and sets USER, so the replay list searches the
  // test's own places.
  ScopedEnvVar wine("WINEPREFIX", prefix.path());
  ScopedEnvVar user("USER", "tester");
  const std::string replay = CopyReplay("HanamuraSL1_89566.StormReplay");
  auto silent = std::make_unique<HttpTestServer>(testing_support::ServerCertificate::kTrusted);
  silent->SetReply("/stuck.StormReplay", HttpReply::Silent());
  silent->SetReply("/stuck-upload", HttpReply::Silent());
  Send("download_local_video", {"stuck", silent->Url("/stuck.StormReplay"), "video\\"});
  Send("upload_local_video",
       {silent->Url("/stuck-upload"), "app", "42", "token", "1700000000", "sig", replay});
  // Both stuck transfers are known to be in flight before the page's other messages are sent.
  ASSERT_TRUE(testing_support::PumpUntil([&] { return silent->request_count() == 2; }));

  // The page's blocking work is answered while both wait on their server.
  Send("get_local_video_list", {});
  Send("get_replay_details", {replay});
  ASSERT_TRUE(testing_support::PumpUntil([&] { return browser_->sent.size() >= 2; }));
  EXPECT_THAT(browser_->Names(), ::testing::ElementsAre("tb.action.get_local_video_list",
                                                        "tb.action.get_replay_details"));
  // So is another transfer.
  auto replied = [&](const std::string& name, const std::string& status) {
    for (size_t i = 0; i < browser_->sent.size(); ++i) {
      if (browser_->sent[i]->GetName() == name && Arguments(i)[0] == status) return true;
    }
    return false;
  };
  server_.SetReply("/files/b.bin", HttpReply::Ok("b"));
  Send("download_local_video", {"other", server_.Url("/files/b.bin"), "video\\"});
  EXPECT_TRUE(testing_support::PumpUntil(
      [&] { return replied("tb.action.download_local_video#other", "ok"); }));

  // The silent server goes; both transfers fail and leave nothing behind.
  EXPECT_FALSE(replied("tb.action.download_local_video#stuck", "fail"));
  EXPECT_FALSE(replied("tb.action.upload_local_video", "fail"));
  // Destroying the server ends its connections. Both transfers must then answer "fail", and the
  // download's partial file must be gone.
  silent.reset();
  EXPECT_TRUE(testing_support::PumpUntil([&] {
    return replied("tb.action.download_local_video#stuck", "fail") &&
           replied("tb.action.upload_local_video", "fail");
  }));
  EXPECT_FALSE(base::PathExists(program_.Child("video/stuck.StormReplay.tamblin-partial")));
}

}  // namespace
