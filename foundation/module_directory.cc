#include "foundation/module_directory.h"

#include <vector>

#include "platform/base/path_service.h"

namespace {

template <typename String>
String SubstrBeforeLastImpl(const String& text, typename String::value_type ch, unsigned flags) {
  if (text.empty()) return String();
  const typename String::size_type at = text.rfind(ch);
  if (at == String::npos) return (flags & kWholeWhenAbsent) ? text : String();
  return text.substr(0, (flags & kKeepSeparator) ? at + 1 : at);
}

// Resolves "." and ".." and folds repeated separators, by the text alone:
// the program's own path has no links to resolve, and a folder named for
// tests need not exist yet. ".." never climbs above the root.
std::string CanonicalFolder(const std::string& path) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out = "/";
  for (const std::string& part : parts) out += part + "/";
  return out;
}

}  // namespace

std::string SubstrBeforeLast(const std::string& text, char ch, unsigned flags) {
  return SubstrBeforeLastImpl(text, ch, flags);
}

std::u16string SubstrBeforeLast(const std::u16string& text, char16_t ch, unsigned flags) {
  return SubstrBeforeLastImpl(text, ch, flags);
}

std::string GetModuleDirectory() {
  const std::string folder = base::GetExecutableDirectory();
  // A relative folder can only come from a test's override; it has no
  // canonical form, so it is rejected like an unreadable program name.
  if (folder.empty() || folder[0] != '/') return std::string();
  return SubstrBeforeLast(CanonicalFolder(folder), '/', kKeepSeparator);
}

std::string GetModuleDirectoryA() {
  // Byte strings are UTF-8 here, so there is nothing to re-encode; the wide
  // variant's canonical form is used for both so that they never disagree.
  return GetModuleDirectory();
}

void* GetModuleInstance() { return nullptr; }
