// The text form of a registry hive, its value lines, and edits to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/registry_text.h"

namespace {

bool SameValue(const win::RegistryValue& a, const win::RegistryValue& b) {
  return a.type == b.type && a.data == b.data;
}

// A value line that reads, written again as SetValue writes it, reads back
// as the same name and value.
void CheckValueLineRoundTrip(const std::string& line) {
  std::string name;
  win::RegistryValue value;
  if (!win::ParseRegistryValueLine(line, &name, &value)) return;
  std::string name_again;
  win::RegistryValue value_again;
  if (!win::ParseRegistryValueLine(win::FormatRegistryValueLine(name, value), &name_again,
                                   &value_again) ||
      name_again != name || !SameValue(value_again, value)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    CheckValueLineRoundTrip(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  win::RegistryText hive(text);
  const std::string key = "Software\\Tamblin\\Tamblin-DEDU";
  const win::RegistryValue path{win::REG_SZ, "/home/user/Games/\"HotS\"\\x"};
  hive.SetValue(key, "GamePath", path);
  win::RegistryValue read;
  if (!hive.GetValue(key, "GamePath", &read) || !SameValue(read, path)) std::abort();

  // What is written reads back as written.
  const win::RegistryText reread(hive.ToString());
  if (!reread.GetValue(key, "GamePath", &read) || !SameValue(read, path)) std::abort();
  if (!hive.DeleteValue(key, "GamePath")) std::abort();
  return 0;
}
