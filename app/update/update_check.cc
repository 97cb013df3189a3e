#include "app/update/update_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "foundation/archive/seven_zip_client.h"
#include "foundation/zelvo/md5.h"
#include "foundation/zelvo/wininet_helper.h"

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
  running_ = true;
  const CURLcode result = driver.Perform();
  running_ = false;
  const long status = result == CURLE_OK ? driver.ResponseCode() : 0;
  return result == CURLE_OK && (status == 200 || status == 206);
}

void Curlwrapper::Cancel() {
  if (running_) cancelled_ = true;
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
const char kUpdaterProgramName[] = "TamblinUpdater";
const char kArchiveLibraryListName[] = "7z.dll";

namespace {

// The check is one at a time; the thread it runs on runs one task at a
// time anyway, so this only guards against a check inside a check.
std::atomic<bool> g_update_running{false};

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool ParseObject(const std::string& body, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["allowTrailingCommas"] = false;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(body.data(), body.data() + body.size(), root, &errors)) return false;
  return root->isObject();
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

// Puts the backup back over whatever stands at the path now.
void RestoreBackup(bool backed_up, const std::string& backup, const std::string& local_path) {
  if (backed_up) rename(backup.c_str(), local_path.c_str());
}

}  // namespace

bool GetVersionInfo(const std::string& url, std::string* version, std::string* update_time,
                    std::string* description) {
  w::Curlwrapper2Buffer fetch;
  if (!fetch.Perform(url)) return false;
  Json::Value root;
  if (!ParseObject(fetch.body(), &root)) return false;
  const std::pair<const char*, std::string*> members[] = {
      {"version", version}, {"upd_time", update_time}, {"upd_content", description}};
  for (const auto& [name, out] : members) {
    // A member of another type is as good as missing.
    if (!root.isMember(name) || !root[name].isString()) return false;
    *out = root[name].asString();
  }
  return true;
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

bool UpdateOneFile(const std::string& archive_url, const std::string& local_path) {
  const std::string backup = local_path + ".bak";
  bool backed_up = false;
  if (Exists(local_path)) {
    if (Exists(backup) && unlink(backup.c_str()) != 0) return false;
    std::error_code error;
    if (!std::filesystem::copy_file(local_path, backup,
                                    std::filesystem::copy_options::overwrite_existing, error)) {
      return false;
    }
    if (unlink(local_path.c_str()) != 0) return false;
    backed_up = true;
  }
  const size_t url_cut = archive_url.rfind('/');
  const size_t folder_cut = local_path.rfind('/');
  if (url_cut == std::string::npos || folder_cut == std::string::npos) {
    RestoreBackup(backed_up, backup, local_path);
    return false;
  }
  const std::string folder = local_path.substr(0, folder_cut);
  const std::string archive = folder + "/" + archive_url.substr(url_cut + 1);
  if (!zelvo::WininetHelper::HttpGetWithRetry(archive_url, &archive, nullptr, nullptr, nullptr,
                                              30000)) {
    unlink(archive.c_str());
    RestoreBackup(backed_up, backup, local_path);
    return false;
  }
  C7zClient archive_client;
  const bool extracted = archive_client.ExtractArchive(archive, folder, nullptr);
  unlink(archive.c_str());
  // The archive must have held the file itself, not just anything.
  if (!extracted || !Exists(local_path)) {
    RestoreBackup(backed_up, backup, local_path);
    return false;
  }
  unlink(backup.c_str());
  return true;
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

  srand(static_cast<unsigned>(time(nullptr)));
  const std::string version_url =
      "http://" + service.portal_host + "/divire/log.html?_" + std::to_string(rand());
  std::string version;
  std::string update_time;
  std::string description;
  if (!GetVersionInfo(version_url, &version, &update_time, &description)) {
    alert(kVersionFailedAlert);
    return;
  }
  const std::string version_folder = "http://" + service.update_host + "/divire/" + version + "/";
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
      updater_replaced = UpdateOneFile(version_folder + entry->first + "." + entry->second + ".7z",
                                       service.program_folder + WithSlashes(entry->first));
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
