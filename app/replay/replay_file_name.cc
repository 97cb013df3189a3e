/*
 * Splits and joins replay paths as plain strings, without touching the file system: the extension
 * and title of the last component, the parent folder, the check for names Windows keeps for
 * devices, and joining a name onto a folder.
 */
#include "app/replay/replay_file_name.h"

#include "platform/base/file_util.h"

namespace {

std::string::size_type ExtensionStart(const std::string& name) {
  // Without this, rfind would take the dot of "." or ".." for the start of an extension.
  if (name == "." || name == "..") return std::string::npos;
  return name.rfind('.');
}

}  // namespace

std::string FileExtension(const std::string& path) {
  const std::string name = base::BaseName(path);
  const std::string::size_type dot = ExtensionStart(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string FileTitle(const std::string& path) {
  const std::string name = base::BaseName(path);
  // With no dot, ExtensionStart gives npos and substr keeps the whole name.
  return name.substr(0, ExtensionStart(name));
}

std::string ParentFolder(const std::string& path) {
  // Examples: "/a/b//" gives "/a", "/a" gives "/", "b" gives ".", "//" gives "/", and an empty
  // path gives ".".
  const std::string::size_type end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "." : "/";
  const std::string::size_type slash = path.find_last_of('/', end);
  if (slash == std::string::npos) return ".";
  const std::string::size_type folder_end = path.find_last_not_of('/', slash);
  return folder_end == std::string::npos ? "/" : path.substr(0, folder_end + 1);
}

bool IsWindowsDeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  // Trailing spaces are dropped before the comparison, so "lpt1 .x" is compared as "LPT1".
  const std::string::size_type end = base.find_last_not_of(' ');
  base.resize(end == std::string::npos ? 0 : end + 1);
  for (char& c : base) {
    // Only ASCII letters are upper-cased; other bytes are compared as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::string AppendToFolder(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}
