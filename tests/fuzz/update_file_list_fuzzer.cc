// The update service's file list, as it comes over plain HTTP: no body may
// crash or throw out of the read, none nested past the JSON reader's limit
// is taken, and no name kept reaches outside the program folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/update/update_check.h"
#include "platform/base/json/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  UpdateFileList files;
  if (ParseFileList(&files, body) && !base::NestsWithin(body, base::kJsonMaxDepth)) std::abort();
  for (const auto& [name, digest] : files) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') std::abort();
    if (name.size() >= 2 && name[1] == ':') std::abort();
    const std::string wrapped = "/" + name + "/";
    if (wrapped.find("/../") != std::string::npos || wrapped.find("\\..\\") != std::string::npos ||
        wrapped.find("/..\\") != std::string::npos || wrapped.find("\\../") != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
