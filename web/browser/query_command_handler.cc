/*
 * Answers the page's "name:argument" queries: the constructor fills a name-to-command table,
 * OnQuery picks an entry by the text before the first ':', and each command parses its argument
 * and answers the callback. Transfers are posted to the network thread as curl_http_request runs,
 * choosers go through the FileDialogs given at construction, and the cipher and Base64 commands
 * answer at once. MaySend checks https_only_ before any transfer is posted, and the "SelectPath"
 * start folder is kept between queries.
 */
#include "web/browser/query_command_handler.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/base64.h"
#include "foundation/curl_driver.h"
#include "foundation/split_string.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/utf_string_conversions.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/wine_prefix.h"

namespace tb_query_binding {

namespace {

// Failure texts shown to the page, each naming the argument form its command expects.
constexpr char kOpenFileArgumentsError[] = "参数错误：“标题|默认路径|”。";
constexpr char kSelectPathArgumentsError[] = "参数错误：“标题|默认路径”。";
constexpr char kPostFileArgumentsError[] = "参数错误：“地址|标识|文件路径”。";

// The accept types of the two fixed choosers, "OpenMultipleFile" and "SaveFile".
const std::vector<std::string> kDemoAcceptTypes = {"text/*", ".log", ".patch"};

// Ill-formed UTF-8 becomes U+FFFD; zero bytes stay.
std::string AsText(const std::string& bytes) { return base::UTF16ToUTF8(base::UTF8ToUTF16(bytes)); }

std::vector<std::string> SplitItems(const std::string& argument) {
  std::vector<std::string> items;
  SplitString(argument, &items, "|");
  return items;
}

// Where a player looks for the game: the drive_c of the game's Wine prefix
// when there is one, else the home folder. The program's own folder holds
// nothing a player would choose.
std::string LikelyStartFolder() {
  const std::string prefix = win::FindGamePrefix(std::string()).folder;
  // A prefix whose drive_c is missing counts as no prefix.
  if (!prefix.empty() && base::DirectoryExists(prefix + "/drive_c")) return prefix + "/drive_c";
  return base::GetHomeFolder();
}

// Hands a transfer to the network threads; when not one of them can run (a
// process limit reached), the query fails as a transfer that could not
// start.
void PostTransfer(const CefRefPtr<CefMessageRouterBrowserSide::Callback>& callback,
                  CefRefPtr<CefTask> transfer) {
  // CefPostTask returning false means the task will not run, so the callback is failed here
  // instead.
  if (CefPostTask(TID_NETWORK, std::move(transfer))) return;
  callback->Failure(-1, curl_http_request::FailureText(CURLE_FAILED_INIT));
}

}  // namespace

// Nothing is escaped: RetResultText(true, "ok") gives {ret:true,result:"ok"}, and a quote inside
// `result` is copied as it stands.
std::string RetResultText(bool ret, const std::string& result) {
  return std::string("{ret:") + (ret ? "true" : "false") + ",result:\"" + result + "\"}";
}

Handler::Handler() : Handler(CreateGtkFileDialogs()) {}

Handler::Handler(std::unique_ptr<FileDialogs> dialogs, long transfer_timeout_ms)
    : dialogs_(std::move(dialogs)), transfer_timeout_ms_(transfer_timeout_ms) {
  // RegisterCommand keeps the first entry for a name, so a later registration under one of these
  // names is ignored.
  Register("getUrl", &Handler::GetUrl);
  Register("postUrl", &Handler::PostUrl);
  Register("postFile", &Handler::PostFile);
  Register("OpenFile", &Handler::OpenFile);
  Register("OpenMultipleFile", &Handler::OpenMultipleFile);
  Register("SaveFile", &Handler::SaveFile);
  Register("SelectPath", &Handler::SelectPath);
  Register("isFileExist", &Handler::IsFileExist);
  Register("EncryptData", &Handler::EncryptData);
  Register("DecryptData", &Handler::DecryptData);
  Register("Base64Encrypt", &Handler::Base64Encrypt);
  Register("Base64Dncrypt", &Handler::Base64Dncrypt);
}

Handler::~Handler() = default;

void Handler::RegisterCommand(const std::string& name, QueryCommandHandler handler) {
  commands_.emplace(name, std::move(handler));
}

void Handler::Register(const std::string& name, Command command) {
  RegisterCommand(
      name, [this, name, command](CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                  const std::string& request, bool, Callback callback) {
        // A bare name is a request with an empty argument.
        const std::string argument =
            request.size() > name.size() ? request.substr(name.size() + 1) : std::string();
        (this->*command)(browser, argument, callback);
      });
}

bool Handler::OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                      const std::string& request, bool persistent, Callback callback) {
  // With no ':', find gives npos and the whole request is the name.
  const auto found = commands_.find(request.substr(0, request.find(':')));
  if (found == commands_.end()) return false;
  found->second(browser, frame, query_id, request, persistent, callback);
  return true;
}

bool Handler::MaySend(const std::string& url, const Callback& callback) const {
  // With https_only_ off every address passes; with it on, a non-https address fails the query and
  // the caller must return without sending.
  if (!https_only_ || IsHttpsUrl(url)) return true;
  callback->Failure(-1, kQueryInsecureRefused);
  return false;
}

void Handler::GetUrl(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  if (!MaySend(argument, callback)) return;
  // The request is given the callback and the transfer timeout; Get then runs on the network
  // thread with the whole argument as the address.
  CefRefPtr<curl_http_request> request = new curl_http_request(callback, transfer_timeout_ms_);
  PostTransfer(callback, NewCefRunnableMethod(request.get(), &curl_http_request::Get, argument));
}

void Handler::PostUrl(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  const size_t bar = argument.find('|');
  // Without a "|" the whole argument is both the address and the body.
  const std::string url = bar == std::string::npos ? argument : argument.substr(0, bar);
  const std::string body = bar == std::string::npos ? argument : argument.substr(bar + 1);
  if (!MaySend(url, callback)) return;
  CefRefPtr<curl_http_request> request = new curl_http_request(callback, transfer_timeout_ms_);
  PostTransfer(callback, NewCefRunnableMethod(request.get(), &curl_http_request::Post, url, body));
}

void Handler::PostFile(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  const size_t first = argument.find('|');
  // Without any "|" there is no telling the address from the file, so
  // nothing is sent.
  if (first == std::string::npos) {
    callback->Failure(0, kPostFileArgumentsError);
    return;
  }
  const std::string url = argument.substr(0, first);
  const std::string rest = argument.substr(first + 1);
  // "u|id|/p" gives url u, unsent id and path /p; "u|/p" gives /p as both; "u|id|a|b" keeps "a|b"
  // as the path, since only the first two bars split.
  const size_t second = rest.find('|');
  // With one "|" the rest names the file (and stands for the unsent item).
  const std::string unsent = second == std::string::npos ? rest : rest.substr(0, second);
  const std::string path = second == std::string::npos ? rest : rest.substr(second + 1);
  // The https check comes after parsing, so an argument without a '|' fails with the argument
  // error even for a non-https address.
  if (!MaySend(url, callback)) return;
  CefRefPtr<curl_http_request> request = new curl_http_request(callback, transfer_timeout_ms_);
  PostTransfer(callback, NewCefRunnableMethod(request.get(), &curl_http_request::PostFile, url,
                                              unsent, path));
}

void Handler::OpenFile(CefRefPtr<CefBrowser> browser, const std::string& argument,
                       Callback callback) {
  std::vector<std::string> items = SplitItems(argument);
  if (items.size() < 3) {
    callback->Failure(0, kOpenFileArgumentsError);
    return;
  }
  // Items from the third on are the accept types; the first two are the title and the default
  // path.
  const std::vector<std::string> accept_types(items.begin() + 2, items.end());
  dialogs_->RunFileDialog(browser, FILE_DIALOG_OPEN, items[0], items[1], accept_types,
                          new DialogCallback(callback));
}

// OpenMultipleFile and SaveFile ignore their argument; the title, default name and accept types
// are fixed.
void Handler::OpenMultipleFile(CefRefPtr<CefBrowser> browser, const std::string&,
                               Callback callback) {
  dialogs_->RunFileDialog(browser, FILE_DIALOG_OPEN_MULTIPLE, "My Open Multiple Dialog", "",
                          kDemoAcceptTypes, new DialogCallback(callback));
}

void Handler::SaveFile(CefRefPtr<CefBrowser> browser, const std::string&, Callback callback) {
  dialogs_->RunFileDialog(browser, FILE_DIALOG_SAVE, "My Save Dialog", "test.txt", kDemoAcceptTypes,
                          new DialogCallback(callback));
}

void Handler::SelectPath(CefRefPtr<CefBrowser> browser, const std::string& argument,
                         Callback callback) {
  std::vector<std::string> items = SplitItems(argument);
  // One item is a title alone, and two add a start folder; none, or more than two, fail the query.
  if (items.empty() || items.size() > 2) {
    callback->Failure(0, kSelectPathArgumentsError);
    return;
  }
  // start_folder_ keeps the folder across queries: after "T|/games", a later "T" opens /games
  // again, and if /games is gone that query opens LikelyStartFolder() while start_folder_ still
  // holds /games.
  if (items.size() == 2) start_folder_ = items[1];
  if (start_folder_.empty()) start_folder_ = LikelyStartFolder();
  // A folder named but gone (a game folder moved away) opens where the
  // game is likely, not wherever the chooser would fall back to.
  const std::string start =
      base::DirectoryExists(start_folder_) ? start_folder_ : LikelyStartFolder();
  dialogs_->SelectFolder(browser, items[0], start,
                         [callback](const std::string& folder) { callback->Success(folder); });
}

void Handler::IsFileExist(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  struct stat info;
  // stat succeeds for folders as well as files, so any existing path answers {ret:true}; an empty
  // argument answers false without a stat.
  const bool found = !argument.empty() && stat(argument.c_str(), &info) == 0;
  callback->Success(found ? "{ret:true}" : "{ret:false}");
}

void Handler::EncryptData(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  Cipher(true, argument, callback);
}

void Handler::DecryptData(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  Cipher(false, argument, callback);
}

void Handler::Cipher(bool encrypt, const std::string& argument, Callback callback) {
  // The text ends at the first zero byte; strnlen is bounded by the argument's size, so a text
  // without one is taken whole.
  const std::string text = argument.substr(0, strnlen(argument.c_str(), argument.size()));
  uint8_t* out = nullptr;
  uint32_t out_length = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<uint32_t>(text.size());
  // `out` is freed below with delete[], whether or not the call succeeded.
  const int done = encrypt ? cipher_.Encrypt(data, length, &out, &out_length)
                           : cipher_.Decrypt(data, length, &out, &out_length);
  std::string result;
  // Only a return of 1 with output counts; anything else answers {ret:false,result:""}.
  if (done == 1 && out != nullptr) {
    // The result is read as a zero-terminated text, however long the input.
    const char* bytes = reinterpret_cast<const char*>(out);
    result.assign(bytes, strnlen(bytes, out_length));
  } else {
    out_length = 0;
  }
  delete[] out;
  // ret comes from out_length, not from result, so output whose first byte is zero answers
  // ret:true with an empty result.
  callback->Success(RetResultText(out_length > 0, AsText(result)));
}

void Handler::Base64Encrypt(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  const std::string encoded =
      Base64Encode(reinterpret_cast<const unsigned char*>(argument.data()), argument.size());
  callback->Success(RetResultText(true, encoded));
}

void Handler::Base64Dncrypt(CefRefPtr<CefBrowser>, const std::string& argument, Callback callback) {
  int counter = 0;
  // `counter` is filled by Base64Decode and not read; the answer is ret:true whatever the input,
  // with ill-formed UTF-8 in the decoded bytes turned into U+FFFD.
  const std::string decoded = Base64Decode(argument.data(), argument.size(), &counter);
  callback->Success(RetResultText(true, AsText(decoded)));
}

void CreateMessageHandlers(std::set<CefMessageRouterBrowserSide::Handler*>& handlers,
                           bool https_only) {
  // Built with GTK's choosers and the default transfer timeout; the set takes the raw pointer.
  Handler* handler = new Handler();
  handler->set_https_only(https_only);
  handlers.insert(handler);
}

}  // namespace tb_query_binding
