// The update service's version document, as it comes over plain HTTP: no
// body may crash or throw out of the read, and none nested past the JSON
// reader's limit is taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/update/update_check.h"
#include "platform/base/json/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string version;
  std::string update_time;
  std::string description;
  if (ParseVersionInfo(body, &version, &update_time, &description) &&
      !base::NestsWithin(body, base::kJsonMaxDepth)) {
    std::abort();
  }
  return 0;
}
