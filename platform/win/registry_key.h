// Registry keys, standing in for the machine's registry and the base
// library's key class over it.
//
// Nothing runs with the rights to change the whole machine here, so the
// values of HKEY_LOCAL_MACHINE are the user's own: the registry text file
// RegistryFilePath names, read afresh by every operation and rewritten whole
// in one step (a new file renamed over the old) by every change. Key and
// value names compare without regard to ASCII case. A key handle keeps the
// access it was opened with, and reads or writes outside it are refused as
// Windows refuses them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/last_error.h"
#include "platform/win/registry_text.h"

namespace win {

using LONG = int32_t;
using REGSAM = DWORD;

enum HKEY { HKEY_LOCAL_MACHINE };

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_KEY_DELETED = 1018;

// $XDG_CONFIG_HOME/Tamblin/machine.reg ($HOME/.config when that variable is
// unset or not absolute); empty when neither is known.
std::string RegistryFilePath(HKEY root);

class RegKey {
 public:
  RegKey() = default;
  // Create(root, subkey, access); Valid() tells whether that worked.
  RegKey(HKEY root, const std::string& subkey, REGSAM access);
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens the key `subkey` ('\'-separated), making it first when missing.
  LONG Create(HKEY root, const std::string& subkey, REGSAM access);
  // Opens the key only when it exists (ERROR_FILE_NOT_FOUND otherwise).
  LONG Open(HKEY root, const std::string& subkey, REGSAM access);
  void Close();
  bool Valid() const { return open_; }

  bool HasValue(const std::string& name) const;

  // ERROR_FILE_NOT_FOUND for a missing value, ERROR_CANTREAD for a value of
  // another type (or a DWORD not four bytes long), ERROR_ACCESS_DENIED
  // without KEY_QUERY_VALUE, ERROR_INVALID_HANDLE for a key not open.
  LONG ReadValueDW(const std::string& name, DWORD* out_value) const;
  // REG_SZ and REG_EXPAND_SZ, the latter as written (not expanded).
  LONG ReadValue(const std::string& name, std::string* out_value) const;

  // Need KEY_SET_VALUE.
  LONG WriteValue(const std::string& name, DWORD value);
  LONG WriteValue(const std::string& name, const std::string& value);
  LONG DeleteValue(const std::string& name);

 private:
  LONG Read(const std::string& name, RegistryValue* value) const;
  LONG Write(const std::string& name, const RegistryValue* value);
  LONG OpenKey(HKEY root, const std::string& subkey, REGSAM access, bool create);

  bool open_ = false;
  HKEY root_ = HKEY_LOCAL_MACHINE;
  std::string subkey_;
  REGSAM access_ = 0;
};

}  // namespace win
