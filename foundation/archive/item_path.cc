/*
 * Normalizes an item path by splitting it at either separator and rebuilding it from the
 * components it keeps.
 */
#include "foundation/archive/item_path.h"

namespace sevenzip {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::optional<std::string> RelativeItemPath(const std::string& item_path) {
  if (!item_path.empty() && IsSeparator(item_path[0])) return std::nullopt;
  std::string result;
  size_t start = 0;
  // Using <= also handles the text after the last separator; a trailing separator or empty input
  // gives an empty component, which is dropped.
  while (start <= item_path.size()) {
    size_t end = start;
    while (end < item_path.size() && !IsSeparator(item_path[end])) ++end;
    const std::string component = item_path.substr(start, end - start);
    if (component == "..") return std::nullopt;
    if (!component.empty() && component != ".") {
      if (!result.empty()) result += '/';
      result += component;
    }
    start = end + 1;
  }
  return result;
}

}  // namespace sevenzip
