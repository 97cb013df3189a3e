// Profile (ini) files: reading keys and writing one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/profile_file.h"
#include "tests/fuzz/fuzz_input_file.h"

namespace {

// Holds the text together with the count the call returned, so that != compares both.
struct Read {
  std::string text;
  win::DWORD units = 0;
  bool operator!=(const Read& other) const { return text != other.text || units != other.units; }
};

Read ReadKey(const std::string& key, win::DWORD size, const std::string& file) {
  Read read;
  read.units = win::GetPrivateProfileString("Section", key, "fallback ", &read.text, size, file);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = WriteFuzzInput("profile.ini", data, size);
  // Sizes of 1, 2 and 5 force the text and the fallback to be cut. The results are not checked, so
  // these reads only have to run without crashing.
  for (win::DWORD buffer : {1u, 2u, 5u, 260u}) ReadKey("Key", buffer, file);
  win::GetPrivateProfileInt("Section", "Number", 7, file);

  // A write changes its key and no other.
  const Read other = ReadKey("Other", 260, file);
  // Aborts when the write fails for any input, even one that is not valid ini text.
  if (!win::WritePrivateProfileString("Section", "Key", "written", file)) std::abort();
  if (ReadKey("Key", 260, file).text != "written") std::abort();
  // The "Other" key was read before the write, and both its text and its count must be unchanged
  // after it.
  if (ReadKey("Other", 260, file) != other) std::abort();
  return 0;
}
