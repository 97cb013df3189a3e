/*
 * Asks the Wine prefix's registry for the program tied to a file extension and converts its
 * Windows path to a path on this machine. The game folder is then found by dropping two path
 * components from that program's path.
 */
#include "app/settings/game_association.h"

#include "app/settings/game_installation.h"
#include "foundation/text_encoding.h"
#include "platform/base/file_util.h"
#include "platform/win/file_association.h"
#include "platform/win/wine_prefix.h"

namespace {

// The answer buffer, in UTF-16 units, terminator included.
constexpr size_t kAnswerBufferUnits = 260;

}  // namespace

std::string GetStormReplayAssocExecutable(const std::string& prefix, const std::string& extension) {
  const std::string windows_path = win::AssocQueryExecutable(prefix, extension);
  // The length is counted in UTF-16 units because the buffer's limit is in those units. A path of
  // exactly 260 units leaves no room for the terminator, so it is refused too.
  if (windows_path.empty() || Utf8ToUtf16(windows_path).size() >= kAnswerBufferUnits) {
    return std::string();
  }
  return win::UnixPathFromWindowsPath(prefix, windows_path);
}

std::string GetGameDirFromAssociation(const std::string& prefix) {
  const std::string program = GetStormReplayAssocExecutable(prefix, kReplayExtension);
  if (program.empty()) return std::string();
  // The first removal drops the program's file name, and the second drops the folder the switcher
  // sits in.
  return base::RemoveLastComponent(base::RemoveLastComponent(program));
}
