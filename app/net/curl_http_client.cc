#include "app/net/curl_http_client.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "foundation/curl_driver.h"
#include "foundation/text_encoding.h"
#include "platform/base/file_util.h"
#include "platform/win/debug_output.h"

namespace ns_http_client {

namespace {

constexpr size_t kActionPrefixLength = 10;  // "tb.action."

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The URL's last name as the shell finds a file name: the text after the
// last '/', '\' or ':'; a query string stays part of it.
std::string LastUrlName(const std::string& url) {
  const size_t cut = url.find_last_of("/\\:");
  return cut == std::string::npos ? url : url.substr(cut + 1);
}

// The client's own ending for partial downloads: no name a user or another
// program gives a file, so that the clean-up takes nothing else.
constexpr char kPartialSuffix[] = ".tamblin-partial";

// The program's own folders under its folder: the settings and remembered
// login, the web-process module, the locales.
constexpr const char* kProgramOwnFolders[] = {"config", "render", "locales"};

// A write that failed for want of room: the disk or the user's share of it
// is full, or the file has grown past what it may hold.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Whether `path` still leads to the open folder `folder`: the finished file
// is named to the page by that path.
bool LeadsTo(const std::string& path, int folder) {
  struct stat named, held;
  return stat(path.c_str(), &named) == 0 && fstat(folder, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

std::string FixedTwoDecimals(double value) {
  char text[64];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 2);
  return std::string(text, written.ptr);
}

void ApplyLimits(const TransferLimits& limits, CurlRequest* request) {
  request->timeout_ms = limits.timeout_ms;
  request->low_speed_limit = limits.low_speed_limit;
  request->low_speed_time_ms = limits.low_speed_time_ms;
  request->max_body_bytes = limits.max_body_bytes;
}

}  // namespace

bool ResolveDownloadPaths(const std::string& program_folder, const std::string& folder_text,
                          const std::string& url, DownloadPaths* paths) {
  if (!folder_text.empty() && IsSeparator(folder_text[0])) return false;
  if (folder_text.size() >= 2 && folder_text[1] == ':') return false;
  // A zero byte would end a name early for the file system: "..\0x" would
  // be "..".
  if (folder_text.find('\0') != std::string::npos || url.find('\0') != std::string::npos) {
    return false;
  }
  // Names between separators; the last piece, not followed by a separator,
  // is glued to the file name as the shell's plain text join would.
  std::vector<std::string> folders;
  std::string piece;
  for (char c : folder_text) {
    if (!IsSeparator(c)) {
      piece += c;
      continue;
    }
    if (piece == "..") return false;
    if (!piece.empty() && piece != ".") folders.push_back(piece);
    piece.clear();
  }
  const std::string name = LastUrlName(url);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string file_name = piece + name;
  if (file_name == "..") return false;

  std::string folder = program_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  for (const std::string& level : folders) folder += "/" + level;
  paths->local_folder = folder;
  paths->final_path = folder + "/" + file_name;
  paths->temporary_path = paths->final_path + kPartialSuffix;
  paths->levels = std::move(folders);
  paths->final_name = file_name;
  paths->temporary_name = file_name + kPartialSuffix;
  return true;
}

bool IsDownloadFolder(const std::string& program_folder, const std::string& folder) {
  std::string base = program_folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty() || folder.size() <= base.size() + 1 ||
      folder.compare(0, base.size(), base) != 0 || folder[base.size()] != '/') {
    return false;
  }
  const size_t start = base.size() + 1;
  const size_t end = folder.find('/', start);
  const std::string first = folder.substr(start, end == std::string::npos ? end : end - start);
  if (first.empty()) return false;
  for (const char* own : kProgramOwnFolders) {
    if (first == own) return false;
  }
  return true;
}

bool IsPartialFileName(const std::string& name) {
  const size_t length = sizeof(kPartialSuffix) - 1;
  return name.size() > length && name.compare(name.size() - length, length, kPartialSuffix) == 0;
}

const char curl_http_client::kUploadFailedText[] = "网络错误：上传失败！";
const char curl_http_client::kCancelledText[] = "取消下载";
// The page puts the file's name and "下载失败：" before these.
const char curl_http_client::kRefusedPathText[] = "文件只能下载到程序文件夹之内";
const char curl_http_client::kProgramFolderText[] =
    "文件不能下载到程序文件夹本身，也不能下载到它的 config、render、locales 文件夹";
const char curl_http_client::kPartialNameText[] = "文件名与客户端的临时文件名相同";
const char curl_http_client::kLinkedFolderText[] = "下载文件夹的路径中有链接，文件不经由链接保存";
const char curl_http_client::kDiskFullText[] = "磁盘空间不足";

curl_http_client::curl_http_client(ReplySink reply, std::string message_name,
                                   std::string request_id, std::string url, std::string path)
    : reply_(std::move(reply)),
      message_name_(std::move(message_name)),
      request_id_(std::move(request_id)),
      url_(std::move(url)),
      path_(std::move(path)) {
  win::OutputDebugStringW("!!!curl_http_client\n");
}

curl_http_client::~curl_http_client() { win::OutputDebugStringW("!!!~curl_http_client\n"); }

std::string curl_http_client::CreateReplyMessage() const {
  return message_name_ + "#" + request_id_;
}

std::string curl_http_client::GetShortId() const {
  const std::string action =
      message_name_.size() > kActionPrefixLength ? message_name_.substr(kActionPrefixLength) : "";
  return action + "#" + request_id_;
}

std::string curl_http_client::GetErrorText(CURLcode result, long status) const {
  if (cancelled_) return kCancelledText;
  std::string text;
  if (result == CURLE_COULDNT_CONNECT) {
    text = "错误码：7，连接不到服务器！";
  } else {
    text = "网络错误：" + std::to_string(static_cast<int>(result));
  }
  return text + "\n状态码：" + std::to_string(status);
}

void curl_http_client::FailUnstartedDownload() {
  http_client_manager::GetInstance()->Remove(this);
  ReplyDownload("fail", local_folder_, GetErrorText(CURLE_FAILED_INIT, 0));
}

void curl_http_client::Cancel() {
  if (running_) cancelled_ = true;
}

CURLcode curl_http_client::Pause(int mask) {
  if (cancelled_) return CURLE_BAD_FUNCTION_ARGUMENT;
  return running_driver_.SetPause(mask);
}

CURLcode curl_http_client::Resume(int mask) { return Pause(mask); }

void curl_http_client::ReportProgress(double total, double received) {
  const float ratio = static_cast<float>(received / total);
  ReplyDownload("progress", local_folder_, FixedTwoDecimals(ratio * 100.0));
}

void curl_http_client::ReplyDownload(const std::string& status, const std::string& local_folder,
                                     const std::string& text) {
  if (reply_) reply_(CreateReplyMessage(), {status, GetShortId(), url_, local_folder, text});
}

CURLcode curl_http_client::Upload(const std::string& url,
                                  const std::map<std::string, std::string>& form,
                                  const std::string& file_path, const std::string& reply_name) {
  CurlRequest request;
  request.url = url;
  request.verb = "POST";
  ApplyLimits(limits_.value_or(kUploadLimits), &request);
  for (const auto& [name, value] : form) {
    CurlFormPart part;
    part.name = name;
    if (value == file_path) {
      part.file_path = value;
      // The file is opened by its own name; the name the server sees is
      // GBK, as every other text of the form.
      part.file_name = Utf16ToGbk(Utf8ToUtf16(value.substr(value.rfind('/') + 1)));
    } else {
      part.data = value;
    }
    request.form.push_back(std::move(part));
  }
  CurlDriver driver;
  RunningCurlDriver::Scope running_driver(&running_driver_, &driver);
  running_ = true;
  CURLcode result = CURLE_FAILED_INIT;
  long status = 0;
  if (driver.Open(std::move(request))) {
    result = driver.Perform();
    if (result == CURLE_OK) status = driver.ResponseCode();
  }
  running_ = false;
  if (reply_) {
    if (result == CURLE_OK && status == 200) {
      reply_(reply_name, {"ok", driver.body()});
    } else {
      reply_(reply_name, {"fail", kUploadFailedText});
    }
  }
  return result;
}

bool curl_http_client::OnCurlWrite(const char* data, size_t size, DownloadContext* context) {
  if (context == nullptr) return false;
  if (context->file < 0) {
    // Held as in use for as long as it is open, so that another download's
    // clean-up leaves it.
    context->file =
        base::OpenHeldTemporary(context->folder, context->temporary_name, base::kPrivateFileMode);
    if (context->file < 0) {
      context->write_error = errno;
      return false;
    }
  }
  if (cancelled_) return false;
  if (context->start.size() < context->start_bytes) {
    context->start.append(data, std::min(size, context->start_bytes - context->start.size()));
  }
  if (!base::WriteAll(context->file, data, size)) {
    context->write_error = errno;
    return false;
  }
  return true;
}

CURLcode curl_http_client::Download(const std::string& program_folder, const std::string& url,
                                    const std::string& path) {
  DownloadPaths paths;
  CURLcode result = CURLE_OK;
  long status = 0;
  const bool resolved = ResolveDownloadPaths(program_folder, path, url, &paths);
  local_folder_ = resolved ? paths.local_folder : program_folder;
  const char* refusal = nullptr;
  if (!resolved) {
    refusal = kRefusedPathText;
  } else if (!IsDownloadFolder(program_folder, paths.local_folder)) {
    refusal = kProgramFolderText;
  } else if (IsPartialFileName(paths.final_name)) {
    refusal = kPartialNameText;
  }
  // The folder judged by its names is opened a level at a time below the
  // program folder, never through a link (which could lead into the
  // program's own files), and each missing level is made only then. The
  // partial file is made, written and renamed in the folder so held: a
  // level swapped for a link during the transfer changes nothing of where
  // the file lands. A folder that cannot be made fails here rather than
  // letting the file land somewhere else.
  int folder = -1;
  int folder_error = 0;
  if (refusal == nullptr) {
    const int program = open(program_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder = program < 0 ? -1 : base::OpenPrivateFolderBelow(program, paths.levels);
    folder_error = errno;
    if (program >= 0) close(program);
    if (folder < 0 && folder_error == ELOOP) refusal = kLinkedFolderText;
  }
  if (refusal != nullptr || folder < 0) {
    http_client_manager::GetInstance()->Remove(this);
    std::string text;
    if (refusal != nullptr) {
      text = refusal;
    } else {
      text = IsDiskFull(folder_error) ? kDiskFullText : GetErrorText(CURLE_WRITE_ERROR, 0);
    }
    ReplyDownload("fail", local_folder_, text);
    return CURLE_WRITE_ERROR;
  }
  struct FolderCloser {
    int fd;
    ~FolderCloser() { close(fd); }
  } folder_closer{folder};

  // Partial files a download killed midway (kill -9, power loss) left
  // behind: nobody holds them, and nobody will ever finish them.
  base::RemoveAbandonedTemporaries(folder, IsPartialFileName);

  DownloadContext context;
  context.folder = folder;
  context.temporary_name = paths.temporary_name;
  if (content_check_.judge) context.start_bytes = content_check_.start_bytes;

  CurlRequest request;
  request.url = url;
  ApplyLimits(limits_.value_or(kDownloadLimits), &request);
  request.on_body = [this, &context](const char* data, size_t size) {
    return OnCurlWrite(data, size, &context);
  };
  request.on_progress = [this](uint64_t download_total, uint64_t downloaded, uint64_t, uint64_t) {
    if (download_total != 0) {
      ReportProgress(static_cast<double>(download_total), static_cast<double>(downloaded));
    }
    return !cancelled_;
  };
  CurlDriver driver;
  RunningCurlDriver::Scope running_driver(&running_driver_, &driver);
  running_ = true;
  result = CURLE_FAILED_INIT;
  if (driver.Open(std::move(request))) {
    result = driver.Perform();
    if (result == CURLE_OK) status = driver.ResponseCode();
  }
  running_ = false;
  driver.Close();
  http_client_manager::GetInstance()->Remove(this);
  // The partial file stays open (held as in use) until it has its final
  // name or is gone.
  struct Closer {
    DownloadContext* context;
    ~Closer() {
      if (context->file >= 0) close(context->file);
    }
  } closer{&context};

  if (result == CURLE_OK && status == 200) {
    // An empty body never opened the partial file; it is still a file.
    if (context.file < 0) {
      context.file = base::OpenHeldTemporary(folder, paths.temporary_name, base::kPrivateFileMode);
      if (context.file < 0) context.write_error = errno;
    }
    // A folder moved away meanwhile keeps the file from the name the page
    // would be given, which now leads elsewhere.
    const bool in_place = context.file >= 0 && LeadsTo(paths.local_folder, folder);
    const std::string refused =
        in_place && content_check_.judge ? content_check_.judge(context.start) : std::string();
    if (!refused.empty()) {
      unlinkat(folder, paths.temporary_name.c_str(), 0);
      ReplyDownload("fail", local_folder_, refused);
      return result;
    }
    if (in_place &&
        renameat(folder, paths.temporary_name.c_str(), folder, paths.final_name.c_str()) == 0) {
      ReplyDownload("ok", local_folder_, paths.final_path);
      return result;
    }
    const int error = context.file < 0 ? context.write_error : in_place ? errno : 0;
    if (context.file >= 0) unlinkat(folder, paths.temporary_name.c_str(), 0);
    ReplyDownload("fail", local_folder_,
                  IsDiskFull(error) ? kDiskFullText : "保存文件失败：" + paths.final_path);
    return result;
  }
  // A body that could not be written is no network error.
  const std::string text = !cancelled_ && IsDiskFull(context.write_error)
                               ? std::string(kDiskFullText)
                               : GetErrorText(result, status);
  if (context.file >= 0) unlinkat(folder, paths.temporary_name.c_str(), 0);
  ReplyDownload(cancelled_ ? "cancel" : "fail", local_folder_, text);
  return result;
}

http_client_manager* http_client_manager::GetInstance() {
  static http_client_manager* instance = new http_client_manager();
  return instance;
}

std::shared_ptr<curl_http_client> http_client_manager::Find(const std::string& url) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = clients_.find(url);
  return found == clients_.end() ? nullptr : found->second;
}

void http_client_manager::Add(const std::string& url, std::shared_ptr<curl_http_client> client) {
  AddIfAbsent(url, std::move(client));
}

bool http_client_manager::AddIfAbsent(const std::string& url,
                                      std::shared_ptr<curl_http_client> client) {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_.emplace(url, std::move(client)).second;
}

void http_client_manager::Remove(const curl_http_client* client) {
  std::shared_ptr<curl_http_client> leaving;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = clients_.find(client->url());
    if (found == clients_.end()) return;
    leaving = std::move(found->second);
    clients_.erase(found);
  }
  // The client may be this map's last holder; it goes outside the lock.
}

}  // namespace ns_http_client
