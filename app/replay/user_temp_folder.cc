#include "app/replay/user_temp_folder.h"

#include "platform/win/user_runtime_path.h"

std::string GetUserTempFolder() {
  // An unusable $TMPDIR (missing, a file, read-only) would fail every
  // parse, and every replay would look damaged.
  const std::string temp = win::UsableTempFolder();
  return temp.empty() ? win::PrivateUserFolderIn("/tmp") : temp;
}
