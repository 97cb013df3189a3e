#include "platform/win/file_association.h"

#include <sys/stat.h>

#include <vector>

#include "platform/win/existing_file.h"
#include "platform/win/registry_text.h"
#include "platform/win/wine_prefix.h"

namespace win {
namespace {

std::string ReadWholeFile(const std::string& path) {
  std::string text;
  bool exists = false;
  ReadExistingFile(path, &text, &exists);
  return text;
}

// The classes root as Windows merges it: the user's key first, then the
// machine's.
class ClassesRoot {
 public:
  explicit ClassesRoot(const std::string& prefix)
      : user_(ReadWholeFile(prefix + "/user.reg")),
        machine_(ReadWholeFile(prefix + "/system.reg")) {}

  // The default value of `key` below Software\Classes, when it is a string.
  bool DefaultValue(const std::string& key, std::string* text) const {
    const std::string path = "Software\\Classes\\" + key;
    for (const RegistryText* hive : {&user_, &machine_}) {
      RegistryValue value;
      if (hive->GetValue(path, std::string(), &value) &&
          (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) {
        *text = value.data;
        return true;
      }
    }
    return false;
  }

 private:
  RegistryText user_;
  RegistryText machine_;
};

bool WindowsFileExists(const std::string& prefix, const std::string& windows_path) {
  const std::string path = UnixPathFromWindowsPath(prefix, windows_path);
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TrimmedBlanks(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

std::string ExecutableOfCommand(const std::string& prefix, const std::string& command_line) {
  const std::string command = TrimmedBlanks(command_line);
  if (command.empty()) return std::string();
  if (command[0] == '"') {
    const size_t close = command.find('"', 1);
    return close == std::string::npos ? command.substr(1) : command.substr(1, close - 1);
  }
  // "C:\Program Files\x.exe %1": the longest part up to a blank that is a
  // file, since an unquoted path may hold blanks of its own.
  size_t end = command.size();
  while (true) {
    const std::string candidate = command.substr(0, end);
    if (WindowsFileExists(prefix, candidate)) return candidate;
    const size_t blank = command.rfind(' ', end - 1);
    if (blank == std::string::npos || blank == 0) break;
    end = blank;
  }
  return command.substr(0, command.find(' '));
}

}  // namespace

std::string AssocQueryExecutable(const std::string& prefix, const std::string& extension) {
  if (extension.empty() || prefix.empty()) return std::string();
  const ClassesRoot classes(prefix);

  // The extension's class, and the extension's own key when that has none
  // or its class has no command.
  std::vector<std::string> class_keys;
  std::string program_id;
  if (classes.DefaultValue(extension, &program_id) && !program_id.empty()) {
    class_keys.push_back(program_id);
  }
  class_keys.push_back(extension);
  for (const std::string& key : class_keys) {
    std::string verb;
    if (!classes.DefaultValue(key + "\\shell", &verb) || verb.empty()) verb = "open";
    std::string command;
    if (classes.DefaultValue(key + "\\shell\\" + verb + "\\command", &command) &&
        !TrimmedBlanks(command).empty()) {
      return ExecutableOfCommand(prefix, command);
    }
  }
  return std::string();
}

}  // namespace win
