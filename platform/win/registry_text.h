// The text form of a registry hive, as Wine keeps its own (user.reg,
// system.reg) and as the client keeps the values it would have put in the
// machine's registry:
//
//   [Software\\Tamblin\\Tamblin-DEDU] 1700000000
//   "FirstRun"=dword:00000000
//   "GamePath"="/home/me/Games/Heroes of the Storm"
//   @="default value"
//
// Key names and strings are escaped with '\'. Edits keep every line they do
// not touch as it was (comments, metadata, values of types not read here,
// "\r\n" line ends), so a file written by someone else loses nothing through
// us.
#pragma once

#include <string>
#include <vector>

#include "platform/win/last_error.h"

namespace win {

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

struct RegistryValue {
  DWORD type = REG_NONE;
  // Strings (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ with '\0' between its
  // items) as UTF-8 text; every other type as its raw bytes (a REG_DWORD is
  // four bytes, least significant first).
  std::string data;
};

// True when the names are equal but for the case of ASCII letters, as the
// registry compares key and value names.
bool RegistryNamesEqual(const std::string& a, const std::string& b);

class RegistryText {
 public:
  RegistryText() = default;
  explicit RegistryText(const std::string& text);

  // The whole text, each line ended by '\n' after the CRs it was read with.
  std::string ToString() const;

  // Key paths are separated by single '\' ("Software\Classes\.txt").
  bool HasKey(const std::string& key) const;
  // Adds an empty key at the end when there is none of that name.
  void AddKey(const std::string& key);

  // False when the key or the value is missing, or when the value's text
  // cannot be read.
  bool GetValue(const std::string& key, const std::string& name, RegistryValue* value) const;
  // Replaces the value's line, or adds one at the end of the key (the key is
  // added when missing).
  void SetValue(const std::string& key, const std::string& name, const RegistryValue& value);
  // False when there was no such value.
  bool DeleteValue(const std::string& key, const std::string& name);

 private:
  struct Key {
    std::string name;
    std::string header;              // the "[...]" line as it was written
    std::vector<std::string> lines;  // entries after it; continued lines kept together
  };

  const Key* FindKey(const std::string& name) const;
  Key* FindKey(const std::string& name);
  static int FindValueLine(const Key& key, const std::string& name);

  std::vector<std::string> preamble_;
  std::vector<Key> keys_;
};

// The line that stores a value (without a line end), as SetValue writes it.
std::string FormatRegistryValueLine(const std::string& name, const RegistryValue& value);

// A value entry's name and value; false when the entry is not a value line
// or its text is malformed.
bool ParseRegistryValueLine(const std::string& entry, std::string* name, RegistryValue* value);

}  // namespace win
