// A version of four numbers, read from text whose parts any of a set of
// characters may separate ("2.15.3.43905", "1-2_3.4").
#pragma once

#include <cstdint>
#include <string>

namespace zelvo {

class VersionNumber {
 public:
  VersionNumber() = default;

  // Fills the numbers from the last part backwards (build, revision, minor);
  // major only when there are exactly four parts. Each part is read as atoi
  // would; text without numbers leaves zeros.
  void Parse(const std::string& text, const std::string& delimiters);
  std::string ToString() const;
  // The build alone when major, minor and revision are all 0.
  std::string ToShortString() const;

  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t revision = 0;
  uint32_t build = 0;
};

}  // namespace zelvo
