// Members of the page bundle read out of a damaged or forged archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_input_file.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/zip_member_reader.h"

namespace {

constexpr uint64_t kMaxSize = 1 << 20;

void CheckRead(const std::string& archive, const char* name) {
  const auto member = ReadZipMember(archive, name, kResourcePakPassword, kMaxSize);
  if (member && (member->empty() || member->size() > kMaxSize)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = WriteFuzzInput(kResourcePakFileName, data, size);
  // The seeds hold these; the second is looked up in another case.
  CheckRead(archive, "index.html");
  CheckRead(archive, "IMG/LOGO.PNG");
  return 0;
}
