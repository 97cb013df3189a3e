#include "app/update/update_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "foundation/archive/seven_zip_client.h"
#include "foundation/curl_driver.h"
#include "foundation/zelvo/md5.h"
#include "foundation/zelvo/wininet_helper.h"
#include "platform/base/json/json_reader.h"

namespace w {

namespace {
constexpr long kFetchTimeoutMs = 600 * 1000;
// Below 1 KB/s over half a minute the service is as good as gone.
constexpr long kFetchLowSpeedLimit = 1024;
constexpr long kFetchLowSpeedTimeMs = 30 * 1000;
}  // namespace

bool Curlwrapper::Perform(const std::string& url) {
  CurlRequest request;
  request.url = url;
  request.timeout_ms = kFetchTimeoutMs;
  request.low_speed_limit = kFetchLowSpeedLimit;
  request.low_speed_time_ms = kFetchLowSpeedTimeMs;
  request.max_body_bytes = max_body_bytes_;
  request.on_body = [this](const char* data, size_t size) { return Write(data, size); };
  request.on_header = [this](const char* data, size_t size) { return Header(data, size); };
  request.on_progress = [this](uint64_t down_total, uint64_t down, uint64_t up_total, uint64_t up) {
    return Progress(static_cast<double>(down_total), static_cast<double>(down),
                    static_cast<double>(up_total), static_cast<double>(up));
  };
  CurlDriver driver;
  if (!driver.Open(std::move(request))) return false;
  RunningCurlDriver::Scope running_driver(&running_driver_, &driver);
  running_ = true;
  const CURLcode result = driver.Perform();
  running_ = false;
  const long status = result == CURLE_OK ? driver.ResponseCode() : 0;
  return result == CURLE_OK && (status == 200 || status == 206);
}

void Curlwrapper::Cancel() {
  if (running_) cancelled_ = true;
}

CURLcode Curlwrapper::Pause() {
  if (cancelled_) return CURLE_BAD_FUNCTION_ARGUMENT;
  return running_driver_.SetPause(CURLPAUSE_ALL);
}

CURLcode Curlwrapper::Resume() {
  if (cancelled_) return CURLE_BAD_FUNCTION_ARGUMENT;
  return running_driver_.SetPause(CURLPAUSE_CONT);
}

bool Curlwrapper::Progress(double download_total, double downloaded, double upload_total,
                           double uploaded) {
  if (cancelled_ || receiver_ == nullptr) return false;
  return receiver_->OnProgress(this, download_total, downloaded, upload_total, uploaded);
}

bool Curlwrapper::Write(const char* data, size_t size) {
  if (cancelled_ || receiver_ == nullptr) return false;
  return receiver_->OnWrite(this, data, 1, size);
}

bool Curlwrapper::Header(const char* data, size_t size) {
  if (cancelled_ || receiver_ == nullptr) return false;
  return receiver_->OnHeader(this, data, 1, size);
}

}  // namespace w

const char kUpdateRunningAlert[] = "alert('正在进行更新...');";
const char kVersionFailedAlert[] = "alert('检查更新失败，请稍后再试 0x08001！');";
const char kFileListFailedAlert[] = "alert('检查更新失败，请稍后再试0x08002！');";
const char kUpToDateAlert[] = "alert('你的版本已经是最新的！');";
const char kUpdaterFailedAlert[] = "alert('检查更新失败，请稍后再试0x08004！');";
const char kInsecureUpdateAlert[] = "alert('更新服务器未使用加密连接，无法检查更新。');";
const char kUpdaterProgramName[] = "TamblinUpdater";
const char kArchiveLibraryListName[] = "7z.dll";

namespace {

// The check is one at a time; the thread it runs on runs one task at a
// time anyway, so this only guards against a check inside a check.
std::atomic<bool> g_update_running{false};

// Held while a file is being replaced: the recovery at start leaves the
// folder alone then, as the replacement ends with a whole file anyway.
std::mutex g_replacing;

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Whatever a server sends is read through the bounded reader, so that no
// document can throw out of the check.
bool ParseObject(const std::string& body, Json::Value* root) {
  return base::ReadJson(body, base::JsonSyntax::kStrict, root) && root->isObject();
}

std::string MemberText(const Json::Value& object, const char* name) {
  const Json::Value& value = object[name];
  return value.isString() ? value.asString() : std::string();
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A list name that stays inside the program folder.
bool IsSafeListName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string piece;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (piece == "..") return false;
      piece.clear();
    } else {
      piece += name[i];
    }
  }
  return true;
}

std::string WithSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The mode a replaced file keeps: the old file's, or that of a program
// when there was none.
mode_t ReplacementMode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  return 0755;
}

// Sets the mode and flushes the file to disk, so that the rename which
// follows never puts an empty or partial file in place after a crash.
bool SettleNewFile(const std::string& path, mode_t mode) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool settled = fchmod(fd, mode) == 0 && fsync(fd) == 0;
  close(fd);
  return settled;
}

// The temporary name a new file is made under, beside the file it replaces.
std::string NewFilePath(const std::string& local_path) { return local_path + ".new"; }

bool IsLowerHexDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool ParseVersionInfo(const std::string& body, std::string* version, std::string* update_time,
                      std::string* description) {
  Json::Value root;
  if (!ParseObject(body, &root)) return false;
  const std::pair<const char*, std::string*> members[] = {
      {"version", version}, {"upd_time", update_time}, {"upd_content", description}};
  for (const auto& [name, out] : members) {
    // A member of another type is as good as missing.
    if (!root.isMember(name) || !root[name].isString()) return false;
    *out = root[name].asString();
  }
  return true;
}

bool GetVersionInfo(const std::string& url, std::string* version, std::string* update_time,
                    std::string* description) {
  w::Curlwrapper2Buffer fetch;
  return fetch.Perform(url) && ParseVersionInfo(fetch.body(), version, update_time, description);
}

bool ParseFileList(UpdateFileList* files, const std::string& body) {
  Json::Value root;
  if (!ParseObject(body, &root)) return false;
  const Json::Value& list = root["files"];
  if (!list.isArray()) return false;
  for (const Json::Value& entry : list) {
    if (!entry.isObject()) return false;
    const std::string name = MemberText(entry, "filename");
    if (!IsSafeListName(name)) continue;
    files->emplace(name, MemberText(entry, "md5"));
  }
  return true;
}

bool GetFileList(const std::string& url, UpdateFileList* files) {
  w::Curlwrapper2Buffer fetch;
  return fetch.Perform(url) && ParseFileList(files, fetch.body());
}

bool FilterUnchangedFiles(UpdateFileList* files, const std::string& program_folder) {
  for (auto entry = files->begin(); entry != files->end();) {
    const std::string path = program_folder + WithSlashes(entry->first);
    if (Exists(path) && zelvo::GetFileMd5(path) == entry->second) {
      entry = files->erase(entry);
    } else {
      ++entry;
    }
  }
  return true;
}

bool UpdateOneFile(const std::string& archive_url, const std::string& local_path,
                   const std::string& md5) {
  const std::lock_guard<std::mutex> replacing(g_replacing);
  // The digest names the archive's file too: one that no file can have is
  // refused before anything is fetched or written.
  if (!IsLowerHexDigest(md5) || !IsHttpsUrl(archive_url)) return false;
  const size_t url_cut = archive_url.rfind('/');
  const size_t folder_cut = local_path.rfind('/');
  if (url_cut == std::string::npos || folder_cut == std::string::npos) return false;
  const std::string folder = local_path.substr(0, folder_cut);
  const std::string archive = folder + "/" + archive_url.substr(url_cut + 1);
  const std::string new_file = NewFilePath(local_path);
  // Until the rename at the end the old file stays where it is, whole: a
  // crash or a kill at any step leaves a working program behind.
  if (!zelvo::WininetHelper::HttpGetWithRetry(archive_url, &archive, nullptr, nullptr, nullptr,
                                              30000)) {
    unlink(archive.c_str());
    return false;
  }
  // Only the file the list names is taken from the archive, no larger than
  // its limit, and only once it is the file the list describes.
  C7zClient archive_client;
  const bool extracted = archive_client.ExtractFile(archive, local_path.substr(folder_cut + 1),
                                                    new_file, kMaxUpdateFileBytes);
  unlink(archive.c_str());
  if (!extracted || zelvo::GetFileMd5(new_file) != md5 ||
      !SettleNewFile(new_file, ReplacementMode(local_path)) ||
      rename(new_file.c_str(), local_path.c_str()) != 0) {
    unlink(new_file.c_str());
    return false;
  }
  // A backup an earlier client left is stale now.
  unlink((local_path + ".bak").c_str());
  return true;
}

void RecoverUpdaterReplacement(const std::string& program_folder) {
  const std::unique_lock<std::mutex> replacing(g_replacing, std::try_to_lock);
  if (!replacing.owns_lock()) return;
  const std::string updater = program_folder + kUpdaterProgramName;
  const std::string backup = updater + ".bak";
  if (!Exists(updater) && Exists(backup)) rename(backup.c_str(), updater.c_str());
  unlink(NewFilePath(updater).c_str());
  // The archives of replacements that never ended: "<name>.<digest>.7z".
  const std::string prefix = std::string(kUpdaterProgramName) + ".";
  std::error_code error;
  for (std::filesystem::directory_iterator entry(program_folder, error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (StartsWith(name, prefix) && name.size() == prefix.size() + 32 + 3 &&
        name.compare(name.size() - 3, 3, ".7z") == 0 &&
        IsLowerHexDigest(name.substr(prefix.size(), 32))) {
      unlink(entry->path().c_str());
    }
  }
}

void CheckUpdate(bool manual, const UpdateService& service, const UpdateCheckHooks& hooks) {
  auto alert = [&hooks](const char* script) {
    if (hooks.alert) hooks.alert(script);
  };
  if (g_update_running.exchange(true)) {
    alert(kUpdateRunningAlert);
    return;
  }
  struct ClearRunning {
    ~ClearRunning() { g_update_running = false; }
  } clear_running;

  if (Exists(service.program_folder + ".noupdate")) return;
  if (!manual && hooks.check_when_start && !hooks.check_when_start()) return;
  // The one channel program files are taken over: the server proves who it
  // is with a certificate the system's store vouches for. Over plain HTTP
  // anyone on the way could hand over a program to run.
  if (!IsHttpsUrl(service.portal_url) || !IsHttpsUrl(service.update_url)) {
    if (manual) alert(kInsecureUpdateAlert);
    return;
  }

  srand(static_cast<unsigned>(time(nullptr)));
  const std::string version_url =
      service.portal_url + "/divire/log.html?_" + std::to_string(rand());
  std::string version;
  std::string update_time;
  std::string description;
  if (!GetVersionInfo(version_url, &version, &update_time, &description)) {
    alert(kVersionFailedAlert);
    return;
  }
  const std::string version_folder = service.update_url + "/divire/" + version + "/";
  UpdateFileList files;
  if (!GetFileList(version_folder + "filelist(" + version + ").json", &files)) {
    alert(kFileListFailedAlert);
    return;
  }
  FilterUnchangedFiles(&files, service.program_folder);
  if (files.empty()) {
    if (manual) alert(kUpToDateAlert);
    return;
  }
  bool updater_replaced = true;
  for (auto entry = files.begin(); entry != files.end();) {
    if (StartsWith(entry->first, kUpdaterProgramName)) {
      updater_replaced =
          UpdateOneFile(version_folder + entry->first + "." + entry->second + ".7z",
                        service.program_folder + WithSlashes(entry->first), entry->second);
      entry = files.erase(entry);
    } else if (StartsWith(entry->first, kArchiveLibraryListName)) {
      entry = files.erase(entry);
    } else {
      ++entry;
    }
  }
  if (files.empty()) return;
  if (!updater_replaced) {
    alert(kUpdaterFailedAlert);
    return;
  }
  if (hooks.offer) hooks.offer(description, files);
}
