// Where an archive item may land inside the output folder.
#pragma once

#include <optional>
#include <string>

namespace sevenzip {

// The item's path relative to the output folder, with '/' between its
// components, or none when the item must not be extracted.
//
// Both '/' and '\' separate components (archives made on Windows use '\').
// Empty and "." components are dropped ("./a//b" is "a/b"); a path that is
// nothing but those names the output folder itself and gives "". Refused:
// an absolute path (leading separator) and any ".." component, since either
// could reach outside the output folder, whoever made the archive.
std::optional<std::string> RelativeItemPath(const std::string& item_path);

}  // namespace sevenzip
