#include "app/settings/json_configuration_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include <json/json.h>

#include "foundation/directory_tree.h"
#include "foundation/text_encoding.h"
#include "platform/base/file_util.h"
#include "platform/base/json/json_reader.h"
#include "platform/base/logging.h"
#include "platform/win/own_file.h"

namespace {

// Parses as the settings have always been read: comments allowed and
// dropped. A page hands its settings text in, and anyone may edit the file.
bool ParseJson(const std::string& text, Json::Value* root) {
  return base::ReadJson(text, base::JsonSyntax::kLenient, root);
}

// Whether the page that edits the settings can take the text as it is: its
// parser reads plain JSON only, and what it cannot read it replaces whole.
bool IsPlainJsonObjectText(const std::string& text) {
  Json::Value root;
  return base::ReadJson(text, base::JsonSyntax::kPlain, &root) && root.isObject();
}

// Beside the settings file, named after it, so that the user finds it next
// to the file it came from.
constexpr char kKeptCopySuffix[] = ".unreadable";

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

CJsonConfigurationFileBase::CJsonConfigurationFileBase(const std::string& path,
                                                       const std::string& default_text)
    : path_(path), default_text_(default_text) {
  Load();
}

CJsonConfigurationFileBase::~CJsonConfigurationFileBase() = default;

bool CJsonConfigurationFileBase::IsJsonObjectText(const std::string& text) {
  Json::Value root;
  return ParseJson(text, &root) && root.isObject();
}

bool CJsonConfigurationFileBase::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadLocked();
  return true;
}

void CJsonConfigurationFileBase::LoadLocked() {
  unreadable_ = false;
  if (path_.empty()) {
    content_ = default_text_;
    return;
  }
  std::string text;
  bool exists = false;
  if (!win::ReadOwnFile(path_, &text, &exists)) {
    // The user's settings may still be in there (a file without the right
    // to read it, a link, a FIFO, a file grown huge): this run goes by the
    // defaults and leaves the file as it is.
    LOG(ERROR) << "The settings file " << path_ << " cannot be read; the defaults are used and "
               << "the file is left as it is";
    content_ = default_text_;
    unreadable_ = true;
    return;
  }
  if (!text.empty()) {
    content_ = std::move(text);
    return;
  }
  content_ = default_text_;
  // The folder holds the user's settings and remembered login.
  if (!exists) CreatePrivateDirectoryTree(base::RemoveLastComponent(path_));
  win::ReplaceOwnFile(path_, content_);
}

bool CJsonConfigurationFileBase::NothingAtPath() const {
  struct stat st;
  return lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
}

bool CJsonConfigurationFileBase::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  return SaveLocked(nullptr);
}

bool CJsonConfigurationFileBase::SaveLocked(std::string* kept_copy) {
  if (kept_copy) kept_copy->clear();
  // Without a path nothing can hold the settings past this run.
  if (path_.empty()) return false;
  // A file that could not be read is never replaced by what this run holds;
  // only once the user has taken it away may the settings go there.
  if (unreadable_ && !NothingAtPath()) return false;
  // What is there now, which another program may have written since: what
  // cannot be read is not replaced, and text that is no plain settings
  // object (the user's own edit with a typo or a comment in it) is kept
  // before it goes.
  std::string on_disk;
  bool exists = false;
  if (!win::ReadOwnFile(path_, &on_disk, &exists)) return false;
  const bool keep =
      exists && on_disk != content_ && !IsBlankText(on_disk) && !IsPlainJsonObjectText(on_disk);
  if (keep && !win::ReplaceOwnFile(KeptCopyPath(), on_disk)) return false;
  if (!win::ReplaceOwnFile(path_, content_)) return false;
  if (keep && kept_copy) *kept_copy = KeptCopyPath();
  unreadable_ = false;
  return true;
}

bool CJsonConfigurationFileBase::ReplaceContentLocked(const std::string& text,
                                                      std::string* kept_copy) {
  if (kept_copy) kept_copy->clear();
  if (text == content_) return true;
  std::string before = std::move(content_);
  content_ = text;
  if (SaveLocked(kept_copy)) return true;
  // The file still holds the old text (the write is all or nothing); what
  // the client goes by must be what the next start will read.
  content_ = std::move(before);
  return false;
}

bool CJsonConfigurationFileBase::Reload() { return Load(); }

bool CJsonConfigurationFileBase::SaveAndReload() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool saved = SaveLocked(nullptr);
  LoadLocked();
  return saved;
}

bool CJsonConfigurationFileBase::FileUnreadable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unreadable_;
}

bool CJsonConfigurationFileBase::ContentReadable() const {
  return IsPlainJsonObjectText(GetContent());
}

std::string CJsonConfigurationFileBase::KeptCopyPath() const {
  return path_.empty() ? std::string() : path_ + kKeptCopySuffix;
}

std::string CJsonConfigurationFileBase::GetContent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_;
}

bool CJsonConfigurationFileBase::ReplaceContent(const std::string& text, std::string* kept_copy) {
  if (kept_copy) kept_copy->clear();
  // Anything but an object would leave the user with no settings to read,
  // and the old ones gone.
  if (!IsJsonObjectText(text)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return ReplaceContentLocked(text, kept_copy);
}

bool CJsonConfigurationFileBase::SetContent(const std::string& text) {
  return ReplaceContent(text, nullptr);
}

bool CJsonConfigurationFileBase::SetContentAndApply(const std::string& text,
                                                    std::string* kept_copy) {
  if (!ReplaceContent(text, kept_copy)) return false;
  Apply();
  return true;
}

bool CJsonConfigurationFileBase::ReadRootLocked(Json::Value* root) const {
  return ParseJson(content_, root) && root->isObject();
}

bool CJsonConfigurationFileBase::GetBool(const std::string& key, bool* out) const {
  Json::Value root;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ReadRootLocked(&root)) return false;
  }
  const Json::Value& value = root[key];
  if (!value.isBool()) return false;
  *out = value.asBool();
  return true;
}

bool CJsonConfigurationFileBase::GetString(const std::string& key, std::string* out) const {
  Json::Value root;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ReadRootLocked(&root)) return false;
  }
  const Json::Value& value = root[key];
  if (!value.isString()) return false;
  *out = value.asString();
  return true;
}

bool CJsonConfigurationFileBase::SetValue(const std::string& key, const Json::Value& value) {
  // The writer cuts a key at a zero byte (leaving a second, shorter key) and
  // writes bytes that are not UTF-8 as other characters: what would be
  // stored is not what was asked for, so nothing is.
  if (key.find('\0') != std::string::npos || !IsWellFormedUtf8(key)) return false;
  if (value.isString() && !IsWellFormedUtf8(value.asString())) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value root;
  if (!ReadRootLocked(&root)) return false;
  root[key] = value;
  Json::StyledWriter writer;
  const std::string text = writer.write(root);
  // The writer cuts a key at its first NUL, so a file holding such a key
  // (damaged, or edited by hand) would come out with two keys of one name,
  // one of which then hides the value just set; whatever does not read back
  // as written must not replace the text.
  Json::Value written;
  if (!ParseJson(text, &written) || written != root) return false;
  return ReplaceContentLocked(text, nullptr);
}

bool CJsonConfigurationFileBase::SetBool(const std::string& key, bool value) {
  return SetValue(key, Json::Value(value));
}

bool CJsonConfigurationFileBase::SetString(const std::string& key, const std::string& value) {
  return SetValue(key, Json::Value(value));
}
