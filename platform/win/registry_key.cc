/*
 * Keeps registry keys in the one text file that RegistryFilePath names, parsing it with
 * RegistryText on every call under a process-wide mutex and rewriting it whole after each change.
 * Opening a key only records its normalized path and access mask once the key exists in the file,
 * or has been added to it. Each later read or write rereads the file, checks the access mask and
 * checks that the key is still there. The typed readers and writers convert between DWORDs or
 * strings and RegistryValue, and all of them go through Read or Write.
 */
#include "platform/win/registry_key.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/win/existing_file.h"

namespace win {
namespace {

// One change at a time within the process: each is a read, an edit and a
// rewrite of the whole file, and two of them side by side would lose one.
std::mutex& StoreMutex() {
  static std::mutex mutex;
  return mutex;
}

// The file's text; an absent file is an empty hive. Anything else that
// keeps us from reading it is an error, so that a file we could not read is
// never written over.
LONG ReadStore(const std::string& path, std::string* text) {
  text->clear();
  if (path.empty()) return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
  bool exists = false;
  if (!ReadExistingFile(path, text, &exists)) return static_cast<LONG>(GetLastError());
  return static_cast<LONG>(ERROR_SUCCESS);
}

// Makes the folder and the missing ones above it.
bool MakeFolders(const std::string& folder) {
  // An empty name fails, and a folder that already exists needs nothing more.
  if (folder.empty() || base::DirectoryExists(folder)) return !folder.empty();
  const std::string parent = base::RemoveLastComponent(folder);
  // Stops climbing when removing the last component no longer changes the path.
  if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
  // EEXIST on a directory counts as success, which covers another process making it between the
  // check and mkdir.
  return mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && base::DirectoryExists(folder));
}

LONG WriteStore(const std::string& path, const std::string& text) {
  // Cleared so that a failure which sets no errno gives ERROR_ACCESS_DENIED instead of a stale
  // code.
  errno = 0;
  if (!MakeFolders(base::RemoveLastComponent(path)) || !base::WriteFileAtomically(path, text)) {
    return static_cast<LONG>(errno != 0 ? ErrnoToWinError(errno) : ERROR_ACCESS_DENIED);
  }
  return static_cast<LONG>(ERROR_SUCCESS);
}

// Key paths as Windows takes them: trailing separators are dropped; an
// empty path, a leading separator or an empty level is refused.
bool NormalizeSubkey(const std::string& subkey, std::string* out) {
  // For example, "Software\Tamblin\" becomes "Software\Tamblin", while "\Software" and "A\\B" are
  // refused.
  std::string path = subkey;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty() || path[0] == '\\' || path.find("\\\\") != std::string::npos) return false;
  *out = path;
  return true;
}

constexpr char kNewFileHeader[] =
    ";; The values this user's Tamblin client keeps for HKEY_LOCAL_MACHINE\n";

}  // namespace

std::string RegistryFilePath(HKEY root) {
  const std::string config = base::GetUserConfigFolder();
  // With no config folder the path is empty, and ReadStore then returns ERROR_PATH_NOT_FOUND.
  if (config.empty()) return std::string();
  (void)root;  // the one root there is
  return base::JoinPath(config, "Tamblin/machine.reg");
}

RegKey::RegKey(HKEY root, const std::string& subkey, REGSAM access) {
  // The result is dropped here, so callers learn it from Valid().
  Create(root, subkey, access);
}

LONG RegKey::Create(HKEY root, const std::string& subkey, REGSAM access) {
  return OpenKey(root, subkey, access, true);
}

LONG RegKey::Open(HKEY root, const std::string& subkey, REGSAM access) {
  return OpenKey(root, subkey, access, false);
}

LONG RegKey::OpenKey(HKEY root, const std::string& subkey, REGSAM access, bool create) {
  // Closing first means a failed open leaves the handle closed instead of still on its old key.
  Close();
  std::string path;
  if (!NormalizeSubkey(subkey, &path)) return static_cast<LONG>(ERROR_BAD_PATHNAME);
  // Held across the read, the added key and the write, so that a change made side by side is not
  // lost.
  std::lock_guard<std::mutex> lock(StoreMutex());
  const std::string file = RegistryFilePath(root);
  std::string text;
  LONG result = ReadStore(file, &text);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return result;
  RegistryText hive(text);
  if (!hive.HasKey(path)) {
    if (!create) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // An empty file is given the header first, so the new key sits below it.
    if (text.empty()) text = kNewFileHeader;
    // Parsed again because the text may have just gained the header.
    hive = RegistryText(text);
    hive.AddKey(path);
    result = WriteStore(file, hive.ToString());
    if (result != static_cast<LONG>(ERROR_SUCCESS)) return result;
  }
  // Reached only once the key is known to exist in the file.
  open_ = true;
  root_ = root;
  subkey_ = path;
  access_ = access;
  return static_cast<LONG>(ERROR_SUCCESS);
}

void RegKey::Close() {
  open_ = false;
  subkey_.clear();
  access_ = 0;
}

LONG RegKey::Read(const std::string& name, RegistryValue* value) const {
  if (!open_) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  // The access mask is checked before the file is read at all.
  if (!(access_ & KEY_QUERY_VALUE)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> lock(StoreMutex());
  std::string text;
  const LONG result = ReadStore(RegistryFilePath(root_), &text);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return result;
  const RegistryText hive(text);
  // A key that went away behind the handle is as Windows has it then: gone.
  if (!hive.HasKey(subkey_)) return static_cast<LONG>(ERROR_KEY_DELETED);
  if (!hive.GetValue(subkey_, name, value)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegKey::Write(const std::string& name, const RegistryValue* value) {
  if (!open_) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (!(access_ & KEY_SET_VALUE)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> lock(StoreMutex());
  const std::string file = RegistryFilePath(root_);
  std::string text;
  const LONG result = ReadStore(file, &text);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return result;
  if (text.empty()) text = kNewFileHeader;
  RegistryText hive(text);
  if (!hive.HasKey(subkey_)) return static_cast<LONG>(ERROR_KEY_DELETED);
  // A null value means delete, which is how DeleteValue calls this.
  if (value) {
    hive.SetValue(subkey_, name, *value);
  } else if (!hive.DeleteValue(subkey_, name)) {
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  }
  return WriteStore(file, hive.ToString());
}

bool RegKey::HasValue(const std::string& name) const {
  RegistryValue value;
  // Any failure counts as absent, including ERROR_ACCESS_DENIED and file errors, not only a
  // missing value.
  return Read(name, &value) == static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegKey::ReadValueDW(const std::string& name, DWORD* out_value) const {
  RegistryValue value;
  const LONG result = Read(name, &value);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return result;
  if (value.type != REG_DWORD || value.data.size() != 4) return ERROR_CANTREAD;
  DWORD number = 0;
  // Bytes are taken least significant first: the bytes 01 00 00 00 give 1, and 00 01 00 00 give
  // 256.
  for (int i = 3; i >= 0; --i) {
    number = number * 256 + static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
  }
  *out_value = number;
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegKey::ReadValue(const std::string& name, std::string* out_value) const {
  RegistryValue value;
  const LONG result = Read(name, &value);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return result;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return ERROR_CANTREAD;
  *out_value = value.data;
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegKey::WriteValue(const std::string& name, DWORD number) {
  RegistryValue value;
  value.type = REG_DWORD;
  // Stores the lowest byte first, so 0x12345678 becomes 78 56 34 12, the order ReadValueDW reads
  // back.
  for (int shift = 0; shift < 32; shift += 8) {
    value.data.push_back(static_cast<char>((number >> shift) & 0xFF));
  }
  return Write(name, &value);
}

LONG RegKey::WriteValue(const std::string& name, const std::string& text) {
  RegistryValue value;
  value.type = REG_SZ;
  value.data = text;
  return Write(name, &value);
}

LONG RegKey::DeleteValue(const std::string& name) { return Write(name, nullptr); }

}  // namespace win
