// The settings file's text, read and edited key by key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings/json_configuration_file.h"
#include "tests/fuzz/fuzz_input_file.h"

namespace {

// The input as the settings file on disk, in the fuzzer's own folder: a
// change counts only once the file holds it, so the settings need one.
class FileSettings : public CJsonConfigurationFileBase {
 public:
  FileSettings(const std::string& path, const std::string& text)
      : CJsonConfigurationFileBase(path, text) {}
  void Apply() override {}
};

struct BoolRead {
  bool found = false;
  bool value = false;
  bool operator!=(const BoolRead& other) const {
    return found != other.found || value != other.value;
  }
};

BoolRead ReadBool(const FileSettings& settings, const char* key) {
  BoolRead read;
  read.found = settings.GetBool(key, &read.value);
  return read;
}

// Only a NUL in a key (raw or escaped) or text that is not UTF-8 can make
// the rewritten text read back as other settings.
bool WritesBackWhole(const std::string& text) {
  for (char c : text) {
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80 || c == '\\') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FileSettings settings(WriteFuzzInput("HosSetting.tbcfg", data, size), text);
  std::string path;
  settings.GetString("game_path", &path);
  const BoolRead launch = ReadBool(settings, "launch_when_start_windows");

  // A key that is set reads back as set, and leaves the others alone.
  const std::string new_path = "/home/user/Games/\xe9\x9b\x86\xe5\x90\x88";
  if (settings.SetString("game_path", new_path)) {
    std::string read;
    if (!settings.GetString("game_path", &read) || read != new_path) std::abort();
    if (ReadBool(settings, "launch_when_start_windows") != launch) std::abort();
    if (!CJsonConfigurationFileBase::IsJsonObjectText(settings.GetContent())) std::abort();
  } else if (CJsonConfigurationFileBase::IsJsonObjectText(text) && WritesBackWhole(text)) {
    std::abort();
  }
  return 0;
}
