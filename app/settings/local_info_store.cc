/*
 * Finds the login store beside the program and reads or writes single values in it through the
 * profile-file wrappers. Every function works the path out again from the module directory. When
 * that directory is unknown, reads give their defaults and writes give false without touching
 * anything. Integers are written as decimal text through the string writer.
 */
#include "app/settings/local_info_store.h"

#include "foundation/module_directory.h"
#include "platform/win/own_file.h"
#include "platform/win/profile_file.h"

namespace {

// The buffer a value is read into, in UTF-16 units.
constexpr win::DWORD kValueBufferUnits = 1024;

}  // namespace

std::string LocalInfoFilePath() {
  const std::string folder = GetModuleDirectory();
  // The folder is used with no separator added between it and "config".
  return folder.empty() ? std::string() : folder + "config/LocalInfo.ini";
}

bool LocalInfoFileUsable() {
  std::string text;
  bool exists = false;
  // Only the result counts; the text and the existence flag are thrown away. A missing file reads
  // as usable here, because Load treats a read that gives exists false as success.
  return win::ReadOwnFile(LocalInfoFilePath(), &text, &exists);
}

std::string ReadLocalInfoString(const std::string& section, const std::string& key,
                                const std::string& default_value) {
  const std::string file = LocalInfoFilePath();
  if (file.empty()) return default_value;
  std::string value;
  // The 1024-unit buffer holds at most 1023 units of the value plus the terminating zero, which is
  // where the header's limit comes from.
  win::GetPrivateProfileString(section, key, default_value, &value, kValueBufferUnits, file);
  return value;
}

int ReadLocalInfoInt(const std::string& section, const std::string& key, int default_value) {
  const std::string file = LocalInfoFilePath();
  if (file.empty()) return default_value;
  return static_cast<int>(win::GetPrivateProfileInt(section, key, default_value, file));
}

bool WriteLocalInfoString(const std::string& section, const std::string& key,
                          const std::string& text) {
  const std::string file = LocalInfoFilePath();
  // Short-circuits, so nothing is attempted without a path.
  return !file.empty() && win::WritePrivateProfileString(section, key, text, file);
}

bool WriteLocalInfoInt(const std::string& section, const std::string& key, int value) {
  return WriteLocalInfoString(section, key, std::to_string(value));
}

bool WriteLocalInfoStrings(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  const std::string file = LocalInfoFilePath();
  return !file.empty() && win::WritePrivateProfileStrings(section, values, file);
}
