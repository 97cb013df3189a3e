// The main page's uploads (the configuration file, a replay) and downloads.
// The transfers run on the network threads; their replies reach the asking
// page from there through a sender that hands each one to the UI thread.
#include <strings.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/net/curl_http_client.h"
#include "app/replay/replay_document.h"
#include "app/replay/replay_file_name.h"
#include "app/replay/replay_file_ops.h"
#include "app/replay/replay_header_decoder.h"
#include "app/replay/replay_page_name.h"
#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "foundation/curl_driver.h"
#include "foundation/module_directory.h"
#include "foundation/text_encoding.h"
#include "platform/base/file_util.h"
#include "platform/cef/browser/cef_runnable.h"

namespace {

using ns_http_client::curl_http_client;

const char kUploadUsrConfig[] = "tb.action.upload_usr_config";
const char kUploadLocalVideo[] = "tb.action.upload_local_video";
const char kSinglePlayerRefused[] = "服务器暂不接收人机或自定义教程等单机比赛录像";
const char kConfigOutsideRefused[] = "上传失败：配置文件必须在程序文件夹之内";
const char kInsecureUploadRefused[] = "上传地址未使用加密连接，未上传。";
const char kNotAReplay[] = "文件不是录像（开头不是录像文件的格式），没有保存";

// A download named as a replay is offered to the game and listed as one:
// it is kept only when it begins as a replay does.
void CheckReplayDownload(const std::string& program_folder, const std::string& folder_text,
                         const std::string& url, curl_http_client* client) {
  ns_http_client::DownloadPaths paths;
  if (!ns_http_client::ResolveDownloadPaths(program_folder, folder_text, url, &paths) ||
      strcasecmp(FileExtension(paths.final_name).c_str(), kReplayExtension) != 0) {
    return;
  }
  client->set_content_check({kReplayStartBytes, [](const std::string& start) {
                               return StartsAsReplay(start) ? std::string() : kNotAReplay;
                             }});
}

ns_http_client::ReplySink ReplyToPage(CefRefPtr<CefBrowser> browser) {
  auto send = PageSenderForAnyThread(std::move(browser));
  return [send](const std::string& name, const std::vector<std::string>& arguments) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    for (size_t i = 0; i < arguments.size(); ++i) {
      message->GetArgumentList()->SetString(i, arguments[i]);
    }
    send(message);
  };
}

// The account fields the page signs; none is computed or checked here. They
// let anyone who reads them act as the player, so they go to an https
// address whose certificate verifies, or nowhere: whatever the page names.
std::map<std::string, std::string> AccountFields(const CefRefPtr<CefProcessMessage>& message) {
  return {
      {"app_id", PageArgumentString(message, 1)},       {"uid", PageArgumentString(message, 2)},
      {"access_token", PageArgumentString(message, 3)}, {"t", PageArgumentString(message, 4)},
      {"sign", PageArgumentString(message, 5)},
  };
}

std::string WithSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// `reason`, when given, is a third argument naming why in a word the page
// acts on (kReplayGoneKey).
void Refuse(const CefRefPtr<CefBrowser>& browser, const char* name, const std::string& text,
            const char* reason = nullptr) {
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(name);
  answer->GetArgumentList()->SetString(0, "fail");
  answer->GetArgumentList()->SetString(1, text);
  if (reason) answer->GetArgumentList()->SetString(2, reason);
  SendToPage(browser, answer);
}

void PostUpload(CefRefPtr<CefBrowser> browser, const std::string& url,
                const std::map<std::string, std::string>& form, const std::string& file_path,
                const std::string& reply_name) {
  auto client = std::make_shared<curl_http_client>(ReplyToPage(browser), "", "", url, "");
  const bool posted =
      CefPostTask(TID_NETWORK, NewCefRunnableFunction([client, url, form, file_path, reply_name]() {
                    client->Upload(url, form, file_path, reply_name);
                  }));
  // Not one network thread could run it (a process limit reached): the
  // upload fails as one that could not start.
  if (!posted) Refuse(browser, reply_name.c_str(), curl_http_client::kUploadFailedText);
}

}  // namespace

void CDuzeVuDuzazMainWindow::OnUploadUsrConfig(CefRefPtr<CefBrowser> browser, CefProcessId,
                                               CefRefPtr<CefProcessMessage> message) {
  const std::string url = PageArgumentString(message, 0);
  if (!IsHttpsUrl(url)) {
    Refuse(browser, kUploadUsrConfig, kInsecureUploadRefused);
    return;
  }
  // The configuration file lies below the program folder: a name that
  // leaves it (absolute, or with a ".." step) could send any file of the
  // user's away. Otherwise no check: a file that cannot be read fails the
  // transfer.
  const std::string config_name = WithSlashes(PageArgumentString(message, 6));
  if (!base::StaysBelowItsFolder(config_name)) {
    Refuse(browser, kUploadUsrConfig, kConfigOutsideRefused);
    return;
  }
  const std::string file_path = GetModuleDirectoryA() + config_name;
  std::map<std::string, std::string> form = AccountFields(message);
  form["config"] = file_path;
  PostUpload(browser, url, form, file_path, kUploadUsrConfig);
}

void CDuzeVuDuzazMainWindow::OnUploadLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                CefRefPtr<CefProcessMessage> message) {
  const std::string url = PageArgumentString(message, 0);
  if (!IsHttpsUrl(url)) {
    Refuse(browser, kUploadLocalVideo, kInsecureUploadRefused);
    return;
  }
  // The local path stays UTF-8: only what leaves the process is GBK.
  const std::string replay_path = ReplayFileOfPageName(PageArgumentString(message, 6));
  if (IsReplayFileGone(replay_path)) {
    Refuse(browser, kUploadLocalVideo, kReplayGoneText, kReplayGoneKey);
    return;
  }
  if (IsReplayOfType(replay_path, 0)) {
    Refuse(browser, kUploadLocalVideo, kSinglePlayerRefused);
    return;
  }
  std::string json;
  if (!ReplayToJson(replay_path, &json)) {
    Refuse(browser, kUploadLocalVideo, json);
    return;
  }
  std::map<std::string, std::string> form = AccountFields(message);
  form["replay"] = replay_path;
  form["info"] = Utf16ToGbk(Utf8ToUtf16(json));
  PostUpload(browser, url, form, replay_path, kUploadLocalVideo);
}

void CDuzeVuDuzazMainWindow::OnDownloadLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                  CefRefPtr<CefProcessMessage> message) {
  const std::string request_id = PageArgumentString(message, 0);
  const std::string url = PageArgumentString(message, 1);
  const std::string folder_text = PageArgumentString(message, 2);
  auto client = std::make_shared<curl_http_client>(ReplyToPage(browser), message->GetName(),
                                                   request_id, url, folder_text);
  // A URL already downloading is dropped without a reply.
  if (!ns_http_client::http_client_manager::GetInstance()->AddIfAbsent(url, client)) return;
  const std::string program_folder = GetModuleDirectoryA();
  CheckReplayDownload(program_folder, folder_text, url, client.get());
  const bool posted =
      CefPostTask(TID_NETWORK, NewCefRunnableFunction([client, program_folder, url, folder_text]() {
                    client->Download(program_folder, url, folder_text);
                  }));
  if (!posted) client->FailUnstartedDownload();
}
