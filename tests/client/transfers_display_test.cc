// The main page's transfers with the real client against a server on
// 127.0.0.1: a signed-in user uploads a replay and reads the server's
// answer, a download shows its progress and ends with the file under the
// program folder, and the menu's update check offers a newer version. And
// every service answering as a broken or hostile server would: bodies
// without end and servers that drip a byte at a time stall neither the
// replay list nor the client, and leave the program folder as it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/net/curl_http_client.h"
#include "app/net/service_hosts.h"
#include "app/replay/replay_document.h"
#include "app/ui/login_window.h"
#include "app/ui/main_window.h"
#include "app/ui/splash_window.h"
#include "foundation/directory_tree.h"
#include "foundation/text_encoding.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "platform/win/window_styles.h"
#include "program/client_app_browser.h"
#include "tests/client/client_page_driver.h"
#include "tests/client/in_process_client.h"
#include "tests/support/full_disk.h"
#include "tests/support/http_test_server.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "web/browser/tamblin_schemes.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;
using testing_support::HttpReply;
using testing_support::HttpTestServer;

[[maybe_unused]] const ::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

constexpr char kAccount[] = "Heroes of the Storm/Accounts/5544/1-Hero-1-200999/Replays/Multiplayer";
constexpr char kReplayName[] = "UploadMe VolskayaFoundry1_77548.StormReplay";

// The folder the page's downloads go to, under the program folder.
constexpr char kDownloads[] = "hostile-downloads";

// What the replay list may take at most, even on a loaded machine; without
// the network threads it waits for a transfer that never ends.
constexpr double kListAnswerLimitMs = 5000;
// The client's own resident memory (the web processes are others).
constexpr long kMemoryLimitKb = 400 * 1024;

std::string ReplayPath() {
  return std::string(getenv("WINEPREFIX")) + "/drive_c/users/tester/Documents/" + kAccount + "/" +
         kReplayName;
}

// Each file under `folder` (links not followed) with its size and change
// time: what a replaced or planted file would change.
void Snapshot(const std::string& folder, const std::string& prefix,
              std::map<std::string, std::string>* files) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "debug.log" || name == "test-artifacts" ||
        name == "Testing" || name == kDownloads) {
      continue;
    }
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // Only the client's own folders; the build's are not its business.
      if (prefix.empty() && name == "config") Snapshot(path, name + "/", files);
      continue;
    }
    (*files)[prefix + name] = std::to_string(info.st_size) + " " +
                              std::to_string(info.st_mtim.tv_sec) + "." +
                              std::to_string(info.st_mtim.tv_nsec);
  }
  closedir(dir);
}

long ResidentKb() {
  FILE* status = fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, status) != nullptr) {
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  }
  fclose(status);
  return kb;
}

// A 200 whose connection ends right after its head.
HttpReply NoBody() {
  HttpReply reply = HttpReply::Ok("");
  reply.content_length = false;
  return reply;
}

// Each of `parts` in `body`, one after another.
void ExpectPartsInOrder(const std::string& body, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    SCOPED_TRACE(part.substr(0, 40));
    const size_t found = body.find(part, at);
    ASSERT_NE(std::string::npos, found);
    at = found + part.size();
  }
}

std::string ToastsText(WebKitWebView* view) {
  return EvaluateScript(view, "document.getElementById('toasts').innerText");
}

class TransfersTest : public ::testing::Test {
 protected:
  // The client's process state, shared with the other client tests of this
  // program when they ran first: whatever they already set up stays.
  static void SetUpTestSuite() {
    setenv("USER", "tester", 1);
    const std::string replay = ReplayPath();
    ASSERT_EQ(0u, CreateDirectoryTree(replay.substr(0, replay.rfind('/'))));
    testing_support::WriteFile(replay,
                               testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                         "/VolskayaFoundry1_77548.StormReplay"));
    app_ = StartClientProgram();
    ASSERT_TRUE(app_);
    ASSERT_TRUE(PumpUntil([] { return app_->main_window() != nullptr; }));
  }

  static void TearDownTestSuite() { unlink(ReplayPath().c_str()); }

  void SetUp() override {
    // Shown once its splash has ended, which is also when the start-up's
    // update check was posted.
    main_ = ShownMainWindow(app_);
    ASSERT_TRUE(main_);
    view_ = main_->GetPageBrowser()->GetHost()->GetWebView();
    ASSERT_NE(view_, nullptr);
  }

  void TearDown() override { CloseLastMainWindow(main_); }

  // Asks for the replay list as the page does and says how long the answer
  // took, measured in the page; a negative figure when none came.
  double ListAnswerMs() {
    EvaluateScript(view_, R"JS(
      window.listAnswer = -1;
      const asked = performance.now();
      const shown = MainPage.onReplayList;
      MainPage.onReplayList = function () {
        window.listAnswer = performance.now() - asked;
        MainPage.onReplayList = shown;
        return shown.apply(this, arguments);
      };
      TB.send('tb.action.get_local_video_list'); 'asked')JS");
    PageBecomes(view_, "window.listAnswer >= 0", 30);
    return std::stod(EvaluateScript(view_, "String(window.listAnswer)"));
  }

  void ClickUpload() {
    EvaluateScript(view_, R"JS(
      [...document.querySelectorAll('#detail .detail-actions button')]
          .find(b => b.innerText.includes('上传')).click())JS");
  }

  // Selects the test's replay in the list once its details are in.
  void SelectReplay() {
    const std::string row = "document.querySelector('#replay-list .row[data-path*=\"UploadMe\"]')";
    ASSERT_TRUE(PageBecomes(view_, row + " !== null"))
        << EvaluateScript(view_, "document.getElementById('replay-list').innerText");
    EvaluateScript(view_, row + ".click()");
    ASSERT_TRUE(PageBecomes(
        view_, "document.getElementById('detail').innerText.includes('Volskaya Foundry')"))
        << EvaluateScript(view_, "document.getElementById('detail').innerText");
  }

  // Opens the drop-down menu from the page's menu button and chooses its
  // update check, as a user does.
  void ChooseUpdateCheckInTheMenu() {
    EvaluateScript(view_, "document.getElementById('btn-menu').click()");
    ASSERT_TRUE(PumpUntil(
        [&] { return main_->drop_menu() && win::IsWindowVisible(main_->drop_menu()->hwnd()); },
        20s));
    WebKitWebView* menu = ViewInWindow(main_->drop_menu()->hwnd());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PageBecomes(menu, "document.querySelector('[data-action=menu_check_update]')"));
    EvaluateScript(menu, "document.querySelector('[data-action=menu_check_update]').click()");
  }

  // A replay served at `target` in pieces, so that a download shows figures
  // between its ends; returns its content.
  std::string ServeReplayInPieces(const std::string& target) {
    const std::string body = testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                       "/SilverCity1_85267.StormReplay");
    HttpReply reply = HttpReply::Ok(body);
    reply.pieces = 6;
    reply.piece_delay_ms = 400;
    server_.SetReply(target, reply);
    return body;
  }

  static CefRefPtr<client_app> app_;
  // What the client asked of the services, leaving out its statistics
  // reports: a sign-in reports itself whenever that task gets to run.
  std::vector<testing_support::RecordedRequest> ServiceRequests() const {
    return ServiceRequestsOf(server_);
  }
  static std::vector<testing_support::RecordedRequest> ServiceRequestsOf(
      const HttpTestServer& server) {
    std::vector<testing_support::RecordedRequest> asked;
    for (const auto& request : server.requests()) {
      if (request.target.rfind("/stat.php", 0) != 0) asked.push_back(request);
    }
    return asked;
  }

  // Version 9.9.9.9, which changes the client, from `server`.
  static void ServeNewerVersion(HttpTestServer* server) {
    server->SetReply("/divire/log.html",
                     HttpReply::Ok("{\"version\":\"9.9.9.9\",\"upd_time\":\"2026-12-12\","
                                   "\"upd_content\":\"新版本：上传更快\"}"));
    server->SetReply("/divire/9.9.9.9/filelist(9.9.9.9).json",
                     HttpReply::Ok("{\"files\":[{\"filename\":\"TamblinClient\","
                                   "\"md5\":\"0123456789abcdef0123456789abcdef\"}]}"));
  }
  // The override that points every service at the https stand-in.
  std::string SecureServices() const { return "https://" + secure_server_.HostAndPort(); }

  HttpTestServer server_;
  // The update is taken over https only: its stand-in shows a certificate of
  // the tests' authority.
  HttpTestServer secure_server_{testing_support::ServerCertificate::kTrusted};
  CefRefPtr<CDuzeVuDuzazMainWindow> main_;
  WebKitWebView* view_ = nullptr;
};

CefRefPtr<client_app> TransfersTest::app_;

// The portal's sign-in answer with the upload's account fields, naming
// `upload_url` as the upload address.
HttpReply SignInNaming(const std::string& upload_url) {
  return HttpReply::Ok(
      "{\"ret\":0,\"nickname\":\"玩家一号\",\"uid\":42,"
      "\"access_token\":\"tok\",\"app_id\":\"hos\",\"t\":\"1700000000\","
      "\"sign\":\"c0ffee\",\"upload_url\":\"" +
      upload_url + "\"}");
}

TEST_F(TransfersTest, ASignedInUserUploadsAReplayAndReadsTheServersAnswer) {
  // The portal signs the user in with the upload's account fields; both go
  // over https alone.
  secure_server_.SetReply("/client/login", SignInNaming(secure_server_.Url("/replay/upload")));
  testing_support::ScopedEnvVar services("TAMBLIN_SERVICE_HOST", SecureServices());
  SelectReplay();

  // Not signed in: the page asks to sign in first, and its button opens the
  // login window, which runs modally: the test works it from inside its loop.
  ClickUpload();
  ASSERT_TRUE(
      PageBecomes(view_, "document.getElementById('overlay').innerText.includes('需要登录')"));
  bool signed_in = false;
  int polls_left = 600;
  std::function<void()> work_login;
  work_login = [&] {
    const win::HWND login = ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight);
    WebKitWebView* login_view = login ? ViewInWindow(login) : nullptr;
    if (login_view == nullptr ||
        EvaluateScript(login_view, "document.getElementById('account') !== null") != "true") {
      if (--polls_left > 0) CefPostDelayedTask(TID_UI, NewCefRunnableFunction(work_login), 100);
      return;
    }
    EvaluateScript(login_view, R"JS(
      document.getElementById('account').value = '玩家一号';
      document.getElementById('password').value = 'p@ss 1';
      document.getElementById('btn-login').click())JS");
    // A sign-in closes the window.
    signed_in = PumpUntil([&] { return !win::IsWindow(login); }, 30s);
    if (win::IsWindow(login)) win::DestroyWindow(login);
  };
  CefPostTask(TID_UI, NewCefRunnableFunction(work_login));
  EvaluateScript(view_, R"JS(
    [...document.querySelectorAll('#overlay button')].find(b => b.innerText === '登录').click())JS");
  ASSERT_TRUE(PumpUntil([&] { return polls_left <= 0 || signed_in; }, 90s));
  ASSERT_TRUE(signed_in);
  ASSERT_TRUE(
      PageBecomes(view_, "document.getElementById('login-state').innerText.includes('玩家一号')"));
  const auto service_requests = [&] { return ServiceRequestsOf(secure_server_); };
  ASSERT_EQ(1u, service_requests().size());
  EXPECT_EQ("POST", service_requests()[0].method);
  EXPECT_EQ("username=%E7%8E%A9%E5%AE%B6%E4%B8%80%E5%8F%B7&password=p%40ss%201",
            service_requests()[0].body);

  // Signed in: the replay goes up, and the page says what the server said.
  const struct {
    HttpReply answer;
    const char* shown;
  } cases[] = {
      {HttpReply::Ok("{\"ret\":0,\"msg\":\"录像已收到，编号 7\"}"),
       "上传成功：UploadMe VolskayaFoundry1_77548（录像已收到，编号 7）"},
      {HttpReply::Ok("{\"ret\":3,\"msg\":\"这个录像已经上传过了\"}"),
       "上传失败：这个录像已经上传过了"},
      {HttpReply::Status(500, "{\"ret\":0}"), "上传失败：网络错误：上传失败！"},
      // A 200 that is not the service's reply: the replay did not arrive.
      {HttpReply::Ok("<html><body><h1>502 Bad Gateway</h1></body></html>"),
       "上传失败：服务器返回的内容无法识别"},
      {HttpReply::Ok("已收到"), "上传失败：服务器返回的内容无法识别"},
      {HttpReply::Ok(""), "上传失败：服务器返回的内容无法识别"},
      {NoBody(), "上传失败：服务器返回的内容无法识别"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    secure_server_.SetReply("/replay/upload", c.answer);
    EvaluateScript(view_, "document.getElementById('toasts').textContent = ''");
    const size_t before = service_requests().size();
    ClickUpload();
    ASSERT_TRUE(PumpUntil([&] { return service_requests().size() == before + 1; }, 30s));
    EXPECT_TRUE(PageBecomes(view_, std::string("document.getElementById('toasts').innerText"
                                               ".includes('") +
                                       c.shown + "')"))
        << ToastsText(view_);
    if (&c == &cases[3]) SaveSnapshot(view_, ArtifactPath("main-page-upload-not-a-reply.png"));
    // The next upload once this one's answer is in.
    ASSERT_TRUE(PageBecomes(view_, "!MainPage.state.uploads.active"));
  }

  const testing_support::RecordedRequest request = service_requests()[1];
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ("/replay/upload", request.target);
  ASSERT_NE(nullptr, request.FindHeader("Content-Type"));
  EXPECT_NE(std::string::npos, request.FindHeader("Content-Type")->find("multipart/form-data"));
  std::string document;
  ASSERT_TRUE(ReplayToJson(ReplayPath(), &document));
  // Every field once, in the order of their names; the replay as a file.
  const std::vector<std::string> parts = {
      "name=\"access_token\"\r\n\r\ntok\r\n",
      "name=\"app_id\"\r\n\r\nhos\r\n",
      "name=\"info\"\r\n\r\n" + Utf16ToGbk(Utf8ToUtf16(document)) + "\r\n",
      std::string("name=\"replay\"; filename=\"") + kReplayName + "\"",
      testing_support::ReadFile(ReplayPath()),
      "name=\"sign\"\r\n\r\nc0ffee\r\n",
      "name=\"t\"\r\n\r\n1700000000\r\n",
      "name=\"uid\"\r\n\r\n42\r\n",
  };
  ExpectPartsInOrder(request.body, parts);

  // Signed in again, from the signed-in name, by an answer that names its
  // upload address over plain HTTP: that is no upload address, and the
  // upload says so as it does for a missing one; the address hears nothing.
  HttpTestServer plain_upload;
  plain_upload.SetReply("/replay/upload", HttpReply::Ok("{\"ret\":0}"));
  secure_server_.SetReply("/client/login", SignInNaming(plain_upload.Url("/replay/upload")));
  const size_t sign_ins = service_requests().size();
  signed_in = false;
  polls_left = 600;
  CefPostTask(TID_UI, NewCefRunnableFunction(work_login));
  EvaluateScript(view_, "document.getElementById('login-state').click()");
  ASSERT_TRUE(PumpUntil([&] { return polls_left <= 0 || signed_in; }, 90s));
  ASSERT_TRUE(signed_in);
  ASSERT_EQ(sign_ins + 1, service_requests().size());
  EvaluateScript(view_, "document.getElementById('toasts').textContent = ''");
  ClickUpload();
  EXPECT_TRUE(PageBecomes(view_,
                          "document.getElementById('toasts').innerText.includes("
                          "'当前登录信息中没有上传所需的账号数据，请重新登录')"))
      << ToastsText(view_);
  SaveSnapshot(view_, ArtifactPath("main-page-upload-address-over-plain-http.png"));
  PumpFor(1s);
  EXPECT_EQ(0u, plain_upload.connection_count());
  EXPECT_EQ(sign_ins + 1, service_requests().size());
}

TEST_F(TransfersTest, ADownloadShowsItsProgressAndEndsWithTheFileUnderTheProgramFolder) {
  const std::string body = ServeReplayInPieces("/replays/SilverCity1_85267.StormReplay");
  const std::string folder = base::GetExecutableDirectory() + "/录像下载";
  const std::string file = folder + "/SilverCity1_85267.StormReplay";
  ASSERT_FALSE(base::PathExists(folder));

  // Asked twice while it runs: one transfer answers both.
  EvaluateScript(view_, "window.finished = []; for (let i = 0; i < 2; ++i) MainPage.download('" +
                            server_.Url("/replays/SilverCity1_85267.StormReplay") +
                            "', '录像下载\\\\').then(p => finished.push(p)); 'sent'");
  // The bar follows the replies: each figure shown matches the bar's width,
  // and figures between the ends are seen while the pieces arrive.
  std::set<std::string> seen;
  const std::string read_bar = R"JS(
    (function () {
      const item = document.getElementById('st-download');
      const m = /正在下载：SilverCity1_85267\.StormReplay ([0-9.]+)%/.exec(item.innerText);
      return item.hidden || !m ? '' : m[1] + ' ' + item.querySelector('.st-progress > i').style.width;
    })())JS";
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::string bar = EvaluateScript(view_, read_bar);
        if (!bar.empty() && seen.empty())
          SaveSnapshot(view_, ArtifactPath("main-page-download.png"));
        if (!bar.empty()) seen.insert(bar);
        return EvaluateScript(view_, "document.getElementById('st-download').innerText")
                   .find("已下载到") != std::string::npos;
      },
      60s));
  std::vector<double> inside;
  for (const std::string& bar : seen) {
    const double percent = std::stod(bar);
    const std::string width = bar.substr(bar.find(' ') + 1);
    EXPECT_EQ(percent, std::stod(width)) << bar;
    if (percent > 0 && percent < 100) inside.push_back(percent);
  }
  EXPECT_FALSE(inside.empty()) << "no progress between the ends was shown";

  EXPECT_EQ(body, testing_support::ReadFile(file));
  EXPECT_EQ(1u, ServiceRequests().size());
  EXPECT_TRUE(
      PageBecomes(view_, "finished.length === 2 && finished.every(p => p === '" + file + "')"))
      << EvaluateScript(view_, "JSON.stringify(finished)");
  EXPECT_FALSE(base::PathExists(file + ".tamblin-partial"));
  const std::string status =
      EvaluateScript(view_, "document.getElementById('st-download').innerText");
  EXPECT_NE(std::string::npos, status.find("已下载到：" + file)) << status;
  EXPECT_NE(std::string::npos, ToastsText(view_).find("下载完成：" + file));
  testing_support::RemoveTree(folder);

  // A file the server does not have: the page says why, and nothing is left.
  EvaluateScript(view_, "MainPage.download('" + server_.Url("/replays/gone.StormReplay") +
                            "', '录像下载\\\\'), 'sent'");
  EXPECT_TRUE(PageBecomes(view_,
                          "document.getElementById('toasts').innerText.includes("
                          "'“gone.StormReplay”下载失败：网络错误：0')"))
      << ToastsText(view_);
  EXPECT_NE(std::string::npos, ToastsText(view_).find("状态码：404"));
  EXPECT_FALSE(base::PathExists(folder + "/gone.StormReplay"));
  EXPECT_FALSE(base::PathExists(folder + "/gone.StormReplay.tamblin-partial"));
  testing_support::RemoveTree(folder);

  // A disk with no room left: the page says so, not "network error", and
  // nothing is left.
  {
    testing_support::FullDisk full;
    EvaluateScript(view_, "MainPage.download('" +
                              server_.Url("/replays/SilverCity1_85267.StormReplay") +
                              "', '录像下载\\\\'), 'sent'");
    EXPECT_TRUE(PageBecomes(view_,
                            "document.getElementById('toasts').innerText.includes("
                            "'“SilverCity1_85267.StormReplay”下载失败：磁盘空间不足')"))
        << ToastsText(view_);
  }
  SaveSnapshot(view_, ArtifactPath("main-page-download-disk-full.png"));
  EXPECT_EQ(std::string::npos, ToastsText(view_).find("网络错误：23"));
  EXPECT_FALSE(base::PathExists(file));
  EXPECT_FALSE(base::PathExists(file + ".tamblin-partial"));
  testing_support::RemoveTree(folder);

  // The program's own files are no download's target: the page says why,
  // the server is not asked, and the bundle beside the program stays.
  const std::string pak = base::GetExecutableDirectory() + "/resources.pak";
  const std::string pak_before = testing_support::ReadFile(pak);
  ASSERT_FALSE(pak_before.empty());
  server_.SetReply("/replays/resources.pak", HttpReply::Ok("the server's"));
  const size_t asked = ServiceRequests().size();
  EvaluateScript(view_,
                 "MainPage.download('" + server_.Url("/replays/resources.pak") + "', ''), 'sent'");
  EXPECT_TRUE(PageBecomes(view_, std::string("document.getElementById('toasts').innerText."
                                             "includes('“resources.pak”下载失败：") +
                                     ns_http_client::curl_http_client::kProgramFolderText + "')"))
      << ToastsText(view_);
  EXPECT_EQ(asked, ServiceRequests().size());
  EXPECT_TRUE(pak_before == testing_support::ReadFile(pak)) << "resources.pak was replaced";
}

// The replay panel's link download: an address that is no web address is
// refused in the dialog; a replay is fetched with its progress shown, named
// with its folder and offered to play by its full path; the same address
// again is said to be there and not fetched; a file that is no replay, a
// server that fails and a full disk each say why and leave no file.
TEST_F(TransfersTest, AReplayLinkIsDownloadedOnceAndOfferedToPlay) {
  const std::string body = ServeReplayInPieces("/shared/SilverCity1_85267.StormReplay");
  server_.SetReply("/shared/notes.StormReplay",
                   HttpReply::Ok("<html><body>这不是录像</body></html>"));
  const std::string folder = base::GetExecutableDirectory() + "/录像下载";
  const std::string file = folder + "/SilverCity1_85267.StormReplay";
  testing_support::RemoveTree(folder);
  // What the page asks of the native side for the play, as it sends it.
  EvaluateScript(view_, R"JS(
    window.plays = [];
    const send = TB.send;
    TB.send = function (name, args) {
      if (name === 'tb.action.play_local_video') plays.push(args[0]);
      return send.apply(this, arguments);
    }; 'wrapped')JS");
  // The panel's control, as a player finds it.
  const auto ask = [&](const std::string& address) {
    EvaluateScript(view_, "document.getElementById('toasts').textContent = ''");
    EvaluateScript(view_, "document.getElementById('btn-download-link').click()");
    ASSERT_TRUE(PageBecomes(view_, "document.querySelector('#overlay input') !== null"));
    EvaluateScript(view_, "document.querySelector('#overlay input').value = '" + address +
                              "'; [...document.querySelectorAll('#overlay button')]"
                              ".find(b => b.innerText === '下载').click()");
  };
  const auto overlay = [&] {
    return EvaluateScript(view_, "document.getElementById('overlay').innerText");
  };
  const auto press = [&](const std::string& label) {
    EvaluateScript(view_,
                   "[...document.querySelectorAll('#overlay button')].find(b => b.innerText === '" +
                       label + "').click()");
    ASSERT_TRUE(PageBecomes(view_, "document.getElementById('overlay').hidden"));
  };

  // Not a web address: the dialog says so and nothing is asked.
  for (const char* address : {"ftp://127.0.0.1/a.StormReplay", "file:///etc/a.StormReplay",
                              "a.StormReplay", "http://127.0.0.1/readme.txt"}) {
    SCOPED_TRACE(address);
    ask(address);
    EXPECT_TRUE(PageBecomes(view_, "document.querySelector('#overlay input.invalid') !== null"));
    press("取消");
  }
  EXPECT_EQ(0u, ServiceRequests().size());

  // A replay: progress in the status line, then the offer to play it.
  const std::string address = server_.Url("/shared/SilverCity1_85267.StormReplay");
  ask(address);
  EXPECT_TRUE(PageBecomes(view_,
                          "/正在下载：SilverCity1_85267\\.StormReplay [0-9.]+%/.test("
                          "document.getElementById('st-download').innerText)"))
      << EvaluateScript(view_, "document.getElementById('st-download').innerText");
  SaveSnapshot(view_, ArtifactPath("main-page-link-download-progress.png"));
  ASSERT_TRUE(
      PageBecomes(view_, "document.getElementById('overlay').innerText.includes('录像下载完成')"))
      << overlay();
  EXPECT_NE(std::string::npos, overlay().find("“录像下载”文件夹")) << overlay();
  EXPECT_NE(std::string::npos, overlay().find(file)) << overlay();
  SaveSnapshot(view_, ArtifactPath("main-page-link-download-done.png"));
  EXPECT_EQ(body, testing_support::ReadFile(file));
  EXPECT_EQ(1u, ServiceRequests().size());
  press("播放录像");
  EXPECT_TRUE(PageBecomes(view_, "plays.length === 1 && plays[0] === '" + file + "'"))
      << EvaluateScript(view_, "JSON.stringify(plays)");

  // The same address again: said to be there, offered, not fetched.
  ask(address);
  ASSERT_TRUE(
      PageBecomes(view_, "document.getElementById('overlay').innerText.includes('录像已下载过')"))
      << overlay();
  EXPECT_NE(std::string::npos, overlay().find(file)) << overlay();
  SaveSnapshot(view_, ArtifactPath("main-page-link-download-again.png"));
  press("关闭");
  EXPECT_EQ(1u, ServiceRequests().size());
  EXPECT_EQ(body, testing_support::ReadFile(file));

  // Files that do not end as a replay: each says why and leaves nothing.
  const auto refused = [&](const std::string& name, const std::string& why) {
    SCOPED_TRACE(name);
    ask(server_.Url("/shared/" + name));
    EXPECT_TRUE(PageBecomes(view_, "document.getElementById('toasts').innerText.includes('“" +
                                       name + "”下载失败：" + why + "')"))
        << ToastsText(view_);
    EXPECT_TRUE(PageBecomes(view_, "document.getElementById('overlay').hidden")) << overlay();
    EXPECT_FALSE(base::PathExists(folder + "/" + name));
    EXPECT_FALSE(base::PathExists(folder + "/" + name + ".tamblin-partial"));
  };
  refused("notes.StormReplay", "文件不是录像");
  SaveSnapshot(view_, ArtifactPath("main-page-link-download-not-a-replay.png"));
  refused("missing.StormReplay", "网络错误：0");
  EXPECT_NE(std::string::npos, ToastsText(view_).find("状态码：404"));
  testing_support::RemoveTree(folder);
  {
    testing_support::FullDisk full;
    refused("SilverCity1_85267.StormReplay", "磁盘空间不足");
  }
  EXPECT_EQ(std::vector<std::string>{}, testing_support::FolderNames(folder));
  testing_support::RemoveTree(folder);
}

// The settings page offers the settings file for support only while the
// sign-in names an https address for it, says what goes before it goes,
// and says how it ended; the server receives the file with the account.
TEST_F(TransfersTest, TheSettingsFileIsSentForSupportWhenTheSignInNamesAnHttpsAddress) {
  const std::string settings =
      testing_support::ReadFile(base::GetExecutableDirectory() + "/config/HosSetting.tbcfg");
  ASSERT_FALSE(settings.empty());
  EvaluateScript(view_, "document.getElementById('tab-settings').click()");
  const std::string offered =
      "(function () { const b = document.getElementById('settings-send');"
      " return b !== null && !b.hidden && b.offsetWidth > 0; })()";
  const auto sign_in = [&](const std::string& address) {
    main_->NotifyLoginSucc(
        "{\"ret\":0,\"nickname\":\"玩家二号\",\"uid\":43,\"access_token\":\"tok2\","
        "\"app_id\":\"hos\",\"t\":\"1700000001\",\"sign\":\"beef\",\"upload_url\":\"" +
        server_.Url("/replay/upload") + "\"" +
        (address.empty() ? "" : ",\"config_upload_url\":\"" + address + "\"") + "}");
    ASSERT_TRUE(PageBecomes(
        view_, "document.getElementById('login-state').innerText.includes('玩家二号')"));
  };
  // Signed out, signed in without an address, or with one over plain http:
  // nothing is offered.
  EXPECT_EQ("false", EvaluateScript(view_, offered));
  sign_in("");
  EXPECT_EQ("false", EvaluateScript(view_, offered));
  sign_in(server_.Url("/support/config"));
  EXPECT_EQ("false", EvaluateScript(view_, offered));

  const std::string address = secure_server_.Url("/support/config");
  sign_in(address);
  ASSERT_TRUE(PageBecomes(view_, offered));
  const auto press = [&](const std::string& label) {
    EvaluateScript(view_,
                   "[...document.querySelectorAll('#overlay button')].find(b => b.innerText === '" +
                       label + "').click()");
    ASSERT_TRUE(PageBecomes(view_, "document.getElementById('overlay').hidden"));
  };
  // Said before it goes; a player who cancels sends nothing.
  EvaluateScript(view_, "document.getElementById('settings-send').click()");
  ASSERT_TRUE(
      PageBecomes(view_, "document.getElementById('overlay').innerText.includes('发送设置文件')"));
  const std::string said = EvaluateScript(view_, "document.getElementById('overlay').innerText");
  for (const std::string& part : {std::string("config\\HosSetting.tbcfg"), std::string("uid"),
                                  std::string("access_token"), address}) {
    EXPECT_NE(std::string::npos, said.find(part)) << part << " in " << said;
  }
  SaveSnapshot(view_, ArtifactPath("main-page-send-settings.png"));
  press("取消");
  PumpFor(300ms);
  EXPECT_EQ(0u, ServiceRequestsOf(secure_server_).size());

  const struct {
    HttpReply answer;
    const char* shown;
  } cases[] = {
      {HttpReply::Ok("{\"ret\":0,\"msg\":\"已收到，编号 12\"}"),
       "设置文件已发送（已收到，编号 12）"},
      {HttpReply::Status(500, "{\"ret\":0}"), "设置文件发送失败：网络错误：上传失败！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    secure_server_.SetReply("/support/config", c.answer);
    EvaluateScript(view_, "document.getElementById('toasts').textContent = ''");
    const size_t before = ServiceRequestsOf(secure_server_).size();
    EvaluateScript(view_, "document.getElementById('settings-send').click()");
    ASSERT_TRUE(PageBecomes(
        view_, "document.getElementById('overlay').innerText.includes('发送设置文件')"));
    press("发送");
    ASSERT_TRUE(
        PumpUntil([&] { return ServiceRequestsOf(secure_server_).size() == before + 1; }, 30s));
    EXPECT_TRUE(PageBecomes(
        view_,
        std::string("document.getElementById('toasts').innerText.includes('") + c.shown + "')"))
        << ToastsText(view_);
  }
  const testing_support::RecordedRequest request = ServiceRequestsOf(secure_server_)[0];
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ("/support/config", request.target);
  // Every field once, in the order of their names; the settings as a file.
  const std::vector<std::string> parts = {
      "name=\"access_token\"\r\n\r\ntok2\r\n",
      "name=\"app_id\"\r\n\r\nhos\r\n",
      "name=\"config\"; filename=\"HosSetting.tbcfg\"",
      settings,
      "name=\"sign\"\r\n\r\nbeef\r\n",
      "name=\"t\"\r\n\r\n1700000001\r\n",
      "name=\"uid\"\r\n\r\n43\r\n",
  };
  ExpectPartsInOrder(request.body, parts);
  EXPECT_EQ(0u, ServiceRequests().size());
}

TEST_F(TransfersTest, TheMenusUpdateCheckOffersANewerVersionInThePage) {
  ServeNewerVersion(&secure_server_);
  // Every service of the client at the test's server from now on: the
  // start-up's own check went elsewhere (or nowhere) already.
  testing_support::ScopedEnvVar services("TAMBLIN_SERVICE_HOST", SecureServices());
  PumpFor(200ms);
  ASSERT_EQ(0u, ServiceRequestsOf(secure_server_).size());

  ChooseUpdateCheckInTheMenu();

  EXPECT_TRUE(
      PageBecomes(view_,
                  "!document.getElementById('overlay').hidden && "
                  "document.getElementById('overlay').innerText.includes('发现新版本') && "
                  "document.getElementById('overlay').innerText.includes('新版本：上传更快')"))
      << EvaluateScript(view_, "document.body.innerText");
  EXPECT_TRUE(SaveSnapshot(view_, ArtifactPath("main-page-update-offer.png")));
  std::vector<std::string> targets;
  for (const auto& request : ServiceRequestsOf(secure_server_)) targets.push_back(request.target);
  ASSERT_EQ(2u, targets.size());
  const std::string version_target = "/divire/log.html?_";
  EXPECT_EQ(version_target, targets[0].substr(0, version_target.size()));
  EXPECT_NE(targets[0].size(), version_target.size());
  EXPECT_EQ(std::string::npos, targets[0].find_first_not_of("0123456789", version_target.size()))
      << targets[0];
  EXPECT_EQ("/divire/9.9.9.9/filelist(9.9.9.9).json", targets[1]);

  // Later, not now: the client stays.
  EvaluateScript(view_, R"JS(
    [...document.querySelectorAll('#overlay button')].find(b => b.innerText.includes('稍后')).click())JS");
  EXPECT_TRUE(PageBecomes(view_, "document.getElementById('overlay').hidden"));
  EXPECT_TRUE(win::IsWindowVisible(main_->hwnd()));
}

// A build without update hosts asks nobody; the menu's update check says
// so instead of doing nothing visible.
TEST_F(TransfersTest, TheMenusUpdateCheckInABuildWithoutAnUpdateServiceSaysSo) {
  testing_support::ScopedEnvVar services("TAMBLIN_SERVICE_HOST", nullptr);
  if (GetServiceHosts().update_service_configured()) {
    GTEST_SKIP() << "this build names update hosts";
  }
  // Whatever shows the page's notices, the page's own alert is what the
  // notice calls.
  EvaluateScript(view_, "window.notices = []; window.alert = (t) => notices.push(String(t))");
  ChooseUpdateCheckInTheMenu();
  EXPECT_TRUE(PageBecomes(view_, "notices.length > 0"));
  EXPECT_EQ("此版本没有提供更新服务，无法检查更新。", EvaluateScript(view_, "notices.join('|')"));
  EXPECT_EQ(0u, ServiceRequests().size());
}

// An update service over plain HTTP could be anyone on the way: the menu's
// check asks it nothing and says why.
TEST_F(TransfersTest, TheMenusUpdateCheckAgainstAPlainHttpServiceSaysWhyAndAsksNothing) {
  ServeNewerVersion(&server_);
  testing_support::ScopedEnvVar services("TAMBLIN_SERVICE_HOST", server_.HostAndPort());
  EvaluateScript(view_, "window.notices = []; window.alert = (t) => notices.push(String(t))");
  ChooseUpdateCheckInTheMenu();
  EXPECT_TRUE(PageBecomes(view_, "notices.length > 0"));
  EXPECT_EQ("更新服务器未使用加密连接，无法检查更新。", EvaluateScript(view_, "notices.join('|')"));
  EXPECT_EQ(0u, ServiceRequests().size());
}

// Update documents nested past the JSON reader's limit: the check fails
// with its notice, and the client stays.
TEST_F(TransfersTest, UpdateDocumentsNestedTooDeepFailTheCheckAndTheClientStays) {
  testing_support::ScopedEnvVar services("TAMBLIN_SERVICE_HOST", SecureServices());
  std::string deep_objects;
  for (int i = 0; i < 2000; ++i) deep_objects += "{\"a\":";
  const struct {
    const char* label;
    std::string version_document;
    std::string file_list;
    const char* notice;
  } cases[] = {
      {"the version document", std::string(5000, '['), "", "0x08001"},
      {"the file list", "{\"version\":\"9.9.9.9\",\"upd_time\":\"\",\"upd_content\":\"\"}",
       "{\"files\":[" + deep_objects + "]}", "0x08002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    secure_server_.SetReply("/divire/log.html", HttpReply::Ok(c.version_document));
    secure_server_.SetReply("/divire/9.9.9.9/filelist(9.9.9.9).json", HttpReply::Ok(c.file_list));
    main_->PostUpdateCheck(true);
    std::string notice;
    ASSERT_TRUE(PumpUntil(
        [&] {
          notice = TakePageNotice(view_);
          return !notice.empty();
        },
        30s));
    EXPECT_NE(std::string::npos, notice.find(c.notice)) << notice;
    EXPECT_TRUE(win::IsWindowVisible(main_->hwnd()));
  }
}

// Quit and update: the start-up puts a backed-up updater back in place, and
// "立即更新" starts the updater from the program folder and ends the client,
// also when there is no updater to start.
TEST_F(TransfersTest, QuitAndUpdateStartsTheUpdaterFromTheProgramFolderAndEndsTheClient) {
  ServeNewerVersion(&secure_server_);
  const std::string program = base::GetExecutableDirectory();
  const std::string updater = program + "/TamblinUpdater";
  const std::string started = program + "/updater-started";
  // The stand-in updater says where it ran and with what.
  const std::string stand_in =
      "#!/bin/sh\npwd -P > updater-started.part\n"
      "echo \"[$*]\" >> updater-started.part\n"
      "mv updater-started.part updater-started\n";
  const struct {
    const char* label;
    bool backed_up;  // only "TamblinUpdater.bak" is there when the client starts
  } cases[] = {
      {"an updater put back from its backup", true},
      {"no updater at all", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    unlink(started.c_str());
    unlink(updater.c_str());
    if (c.backed_up) {
      testing_support::WriteFile(updater + ".bak", stand_in);
      ASSERT_EQ(0, chmod((updater + ".bak").c_str(), 0755));
    }
    // The client starts again (as a user starts it) with that folder.
    TearDown();
    SetUp();
    if (HasFatalFailure()) return;
    if (c.backed_up) {
      ASSERT_TRUE(PumpUntil([&] { return base::PathExists(updater); }, 20s));
      EXPECT_FALSE(base::PathExists(updater + ".bak"));
      EXPECT_EQ(stand_in, testing_support::ReadFile(updater));
    }

    testing_support::ScopedEnvVar services("TAMBLIN_SERVICE_HOST", SecureServices());
    main_->PostUpdateCheck(true);
    ASSERT_TRUE(PageBecomes(view_,
                            "!document.getElementById('overlay').hidden && "
                            "document.getElementById('overlay').innerText.includes('立即更新')"))
        << EvaluateScript(view_, "document.body.innerText");
    EvaluateScript(view_, R"JS(
      [...document.querySelectorAll('#overlay button')]
          .find(b => b.innerText.includes('立即更新')).click())JS");
    // The client ends whether or not the updater could start: its window
    // goes, and with it the program's loop.
    const win::HWND window = main_->hwnd();
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(window); }, 30s));
    EXPECT_TRUE(PumpUntil([&] { return !main_->GetPageBrowser(); }, 30s));
    EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
    if (c.backed_up) {
      // Started from the program folder, with no arguments.
      for (int i = 0; i < 200 && !base::PathExists(started); ++i) usleep(50 * 1000);
      char* folder = realpath(program.c_str(), nullptr);
      ASSERT_NE(nullptr, folder);
      EXPECT_EQ(std::string(folder) + "\n[]\n", testing_support::ReadFile(started));
      free(folder);
    } else {
      EXPECT_FALSE(base::PathExists(started));
    }
  }
  unlink(started.c_str());
  unlink(updater.c_str());
}

TEST_F(TransfersTest, AnswersWithoutEndNeitherStallTheListNorTouchTheProgramFolder) {
  const std::string program = base::GetExecutableDirectory();
  std::map<std::string, std::string> before;
  Snapshot(program, "", &before);
  ASSERT_FALSE(before.empty());
  const std::string downloads = program + "/" + kDownloads;
  testing_support::RemoveTree(downloads);

  // Over https, as the update service must be: the refusal of a plain one
  // would end the check before any of its answers came.
  auto server = std::make_unique<HttpTestServer>(testing_support::ServerCertificate::kTrusted);
  server->SetReply("/divire/log.html", HttpReply::Endless());
  server->SetReply("/stat.php", HttpReply::Endless());
  server->SetReply("/replays/endless.StormReplay", HttpReply::Endless());
  // A length announced and never reached: the body cannot end early and
  // still count as whole.
  HttpReply dripping = HttpReply::Dripping(100);
  dripping.headers = {{"Content-Length", "50000000"}};
  server->SetReply("/replays/dripping.StormReplay", dripping);
  server->SetReply("/query/endless", HttpReply::Endless());
  server->SetReply("/client/login", HttpReply::Dripping(100));
  testing_support::ScopedEnvVar services("TAMBLIN_SERVICE_HOST",
                                         "https://" + server->HostAndPort());
  // The check's failures come as the page's notices; a user dismisses them.
  std::vector<std::string> notices;
  auto alerted = [&](const char* code) {
    const std::string notice = TakePageNotice(view_);
    if (!notice.empty()) notices.push_back(notice);
    for (const std::string& message : notices) {
      if (message.find(code) != std::string::npos) return true;
    }
    return false;
  };

  const double calm_ms = ListAnswerMs();
  ASSERT_GE(calm_ms, 0);

  // Everything at once: the update check, a sign-in's report, two
  // downloads, and the page's own queries.
  main_->PostUpdateCheck(true);
  main_->NotifyLoginSucc("{}");
  EvaluateScript(view_,
                 "window.queries = [];"
                 "TB.query('getUrl:" +
                     server->Url("/query/endless") +
                     "').then(t => queries.push('ok'), f => queries.push(f.text));"
                     "TB.query('postUrl:" +
                     server->Url("/client/login") +
                     "|a=1').then(t => queries.push('ok'), f => queries.push(f.text));"
                     "MainPage.download('" +
                     server->Url("/replays/endless.StormReplay") + "', '" + kDownloads +
                     "\\\\'); MainPage.download('" + server->Url("/replays/dripping.StormReplay") +
                     "', '" + kDownloads + "\\\\'); 'sent'");
  // The version document without end fails at its limit; the next check
  // finds a file list that drips.
  ASSERT_TRUE(PumpUntil([&] { return alerted("0x08001"); }, 60s));
  server->SetReply(
      "/divire/log.html",
      HttpReply::Ok("{\"version\":\"9.9.9.9\",\"upd_time\":\"t\",\"upd_content\":\"x\"}"));
  server->SetReply("/divire/9.9.9.9/filelist(9.9.9.9).json", HttpReply::Dripping(100));
  main_->PostUpdateCheck(true);
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (const auto& request : server->requests()) {
          if (request.target.find("filelist") != std::string::npos) return true;
        }
        return false;
      },
      60s));

  // While the drips go on: the list answers, memory stays small.
  double slowest_ms = 0;
  long largest_kb = 0;
  for (int i = 0; i < 5; ++i) {
    const double answer_ms = ListAnswerMs();
    EXPECT_GE(answer_ms, 0) << "no answer to list request " << i;
    slowest_ms = std::max(slowest_ms, answer_ms);
    largest_kb = std::max(largest_kb, ResidentKb());
    PumpFor(500ms);
  }
  EXPECT_LT(slowest_ms, kListAnswerLimitMs);
  EXPECT_LT(largest_kb, kMemoryLimitKb);
  RecordProperty("list_answer_calm_ms", std::to_string(calm_ms));
  RecordProperty("list_answer_slowest_ms", std::to_string(slowest_ms));
  RecordProperty("resident_largest_kb", std::to_string(largest_kb));

  // The bodies without end have been cut off at their limits by now.
  EXPECT_TRUE(PageBecomes(view_,
                          "document.getElementById('toasts').innerText.includes("
                          "'“endless.StormReplay”下载失败：网络错误：63')"))
      << EvaluateScript(view_, "document.getElementById('toasts').innerText");
  EXPECT_TRUE(PageBecomes(view_, "queries.includes('网络错误，访问失败：[63].\\n')"))
      << EvaluateScript(view_, "JSON.stringify(queries)");

  // The dripping server goes; what it held fails and leaves nothing.
  server.reset();
  EXPECT_TRUE(PumpUntil([&] { return alerted("0x08002"); }, 60s));
  EXPECT_TRUE(PageBecomes(view_,
                          "document.getElementById('toasts').innerText.includes("
                          "'“dripping.StormReplay”下载失败')"))
      << EvaluateScript(view_, "document.getElementById('toasts').innerText");
  EXPECT_TRUE(PageBecomes(view_, "queries.length === 2"));
  EXPECT_GE(ListAnswerMs(), 0);

  std::map<std::string, std::string> after;
  Snapshot(program, "", &after);
  EXPECT_EQ(before, after);
  EXPECT_TRUE(testing_support::FolderNames(downloads).empty());
  testing_support::RemoveTree(downloads);
}

}  // namespace
}  // namespace client_test
