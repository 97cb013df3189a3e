#include "app/replay/replay_file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "app/replay/replay_file_name.h"
#include "platform/base/json/json_writer.h"

namespace {

bool HoldsZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }

std::string Answer(bool done, const char* failure, base::Value answer) {
  answer.Set("ret", base::Value(done ? 0 : 1));
  answer.Set("message", base::Value(done ? "" : failure));
  return base::JSONWriter::WritePrettyPrinted(answer);
}

}  // namespace

bool DeleteReplayFile(const std::string& path) {
  return !path.empty() && !HoldsZeroByte(path) && unlink(path.c_str()) == 0;
}

std::string DeleteReplay(const std::string& path) {
  return Answer(DeleteReplayFile(path), "删除失败，请手动删除",
                base::Value(base::Value::Type::kDictionary));
}

bool IsUsableReplayTitle(const std::string& title) {
  return !title.empty() && title != "." && title != ".." &&
         title.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         !IsWindowsDeviceName(title);
}

std::string RenamedReplayPath(const std::string& old_path, const std::string& title) {
  return AppendToFolder(ParentFolder(old_path), title + FileExtension(old_path));
}

bool RenameWithoutReplacing(const std::string& new_path, const std::string& old_path) {
  if (old_path.empty() || new_path.empty() || HoldsZeroByte(old_path) || HoldsZeroByte(new_path)) {
    return false;
  }
  if (renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse to replace within the rename itself; a new
  // link fails on an existing name just the same.
  if (link(old_path.c_str(), new_path.c_str()) != 0) return false;
  if (unlink(old_path.c_str()) == 0) return true;
  unlink(new_path.c_str());
  return false;
}

std::string RenameReplay(const std::string& old_path, const std::string& title) {
  const std::string new_path = RenamedReplayPath(old_path, title);
  const bool done = IsUsableReplayTitle(title) && RenameWithoutReplacing(new_path, old_path);
  base::Value answer(base::Value::Type::kDictionary);
  answer.Set("orifile", base::Value(old_path));
  answer.Set("newfile", base::Value(new_path));
  return Answer(done, "修改失败，请手动修改", std::move(answer));
}
