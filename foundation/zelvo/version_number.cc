#include "foundation/zelvo/version_number.h"

#include <vector>

#include "foundation/zelvo/string_utils.h"

namespace zelvo {

void VersionNumber::Parse(const std::string& text, const std::string& delimiters) {
  *this = VersionNumber();
  const std::vector<std::string> parts = SplitOnAnyOf(text, delimiters);
  const size_t n = parts.size();
  // A negative part wraps, as atoi's int stored into an unsigned field does.
  const auto read = [&parts](size_t i) { return static_cast<uint32_t>(ToInt(parts[i])); };
  if (n >= 1) build = read(n - 1);
  if (n >= 2) revision = read(n - 2);
  if (n >= 3) minor = read(n - 3);
  // With five or more parts the leading ones are not a version's major.
  if (n == 4) major = read(0);
}

std::string VersionNumber::ToString() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision) +
         "." + std::to_string(build);
}

std::string VersionNumber::ToShortString() const {
  if (major == 0 && minor == 0 && revision == 0) return std::to_string(build);
  return ToString();
}

}  // namespace zelvo
