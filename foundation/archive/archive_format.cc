/*
 * Picks the library's handler class id from the archive file name's extension, looking it up in a
 * small table.
 */
#include "foundation/archive/archive_format.h"

#include "platform/base/file_util.h"

namespace sevenzip {
namespace {

struct Format {
  const char* extension;
  uint8_t id;
};

// Several extensions share one id, so ".zip", ".apk" and ".jar" are all opened by the same
// handler.
constexpr Format kFormats[] = {
    {".7z", 0x07}, {".rar", 0x03}, {".zip", 0x01}, {".apk", 0x01}, {".jar", 0x01}, {".tar", 0xEE},
};

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

GUID GetArchiveFormatClsid(const std::string& archive_path) {
  // Only the last path component is searched, so a dot in a folder name such as "v1.2/pack" gives
  // no extension.
  const std::string name = base::BaseName(archive_path);
  const std::string::size_type dot = name.find_last_of('.');
  if (dot != std::string::npos) {
    // Example: "Pack.ZIP" yields ".zip", which matches id 0x01.
    const std::string extension = LowerAscii(name.substr(dot));
    for (const Format& format : kFormats) {
      if (extension == format.extension) return FormatClassId(format.id);
    }
  }
  return GUID{};
}

}  // namespace sevenzip
