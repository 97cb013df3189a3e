#include "foundation/split_string.h"

void SplitString(const std::string& text, std::vector<std::string>* list,
                 const std::string& delimiter) {
  if (text.empty()) return;
  if (delimiter.empty()) {
    // Searching for an empty delimiter finds it everywhere without moving
    // on: it would never end.
    list->push_back(text);
    return;
  }
  std::string::size_type start = text.find_first_not_of(delimiter);
  if (start == std::string::npos) return;
  for (;;) {
    std::string::size_type found = text.find(delimiter, start);
    if (found == std::string::npos) {
      list->push_back(text.substr(start));
      return;
    }
    list->push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
}
