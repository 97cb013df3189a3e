#include "app/replay/replay_file_ops.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/replay/replay_file_name.h"
#include "app/replay/replay_page_name.h"
#include "platform/base/json/json_writer.h"

namespace {

bool HoldsZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }

constexpr char kDeleteFailedText[] = "删除失败，请手动删除";
constexpr char kRenameFailedText[] = "修改失败，请手动修改";

// The path with links resolved; empty when it cannot be.
std::string Resolved(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string text = resolved;
  free(resolved);
  return text;
}

// An absolute path without a zero byte and without "." or ".." steps: the
// only form in which pages name replays.
bool IsPlainAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || HoldsZeroByte(path)) return false;
  for (size_t start = 1; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string step = path.substr(start, slash - start);
    if (step == "." || step == "..") return false;
    start = slash + 1;
  }
  return true;
}

std::string Answer(bool done, const char* failure, base::Value answer) {
  answer.Set("ret", base::Value(done ? 0 : 1));
  answer.Set("message", base::Value(done ? "" : failure));
  return base::JSONWriter::WritePrettyPrinted(answer);
}

}  // namespace

const char kReplayGoneText[] = "录像文件已不存在";
const char kReplayGoneKey[] = "gone";

bool IsReplayFileGone(const std::string& path) {
  if (!IsPlainAbsolutePath(path)) return false;
  struct stat info {};
  return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool DeleteReplayFile(const std::string& path) {
  return !path.empty() && !HoldsZeroByte(path) && unlink(path.c_str()) == 0;
}

std::string DeleteReplay(const std::string& path) {
  return Answer(DeleteReplayFile(path), kDeleteFailedText,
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

namespace {

// Renames the replay to `new_path` under `title`: null when done, else the
// failure's text.
const char* RenameFailure(const std::string& old_path, const std::string& new_path,
                          const std::string& title) {
  // The file system names a file in at most NAME_MAX bytes; a longer title
  // could never be written, and saying so beats the general failure.
  if (title.size() + FileExtension(old_path).size() > NAME_MAX) return kReplayTitleTooLongText;
  // The page shows another file (one not named in UTF-8) by that name: two
  // of its rows would bear it. The file shown so may take it as its own.
  const std::string shown_for = ReplayFileOfPageName(new_path);
  if (shown_for != new_path && shown_for != old_path) return kReplayNameShownText;
  if (!IsUsableReplayTitle(title) || !RenameWithoutReplacing(new_path, old_path)) {
    return kRenameFailedText;
  }
  return nullptr;
}

// The rename's answer; with `gone`, the failure is told as the file's being
// gone.
std::string RenameAnswer(const std::string& old_path, const std::string& new_path,
                         const char* failure, bool gone) {
  base::Value answer(base::Value::Type::kDictionary);
  answer.Set("orifile", base::Value(ReplayPageName(old_path)));
  answer.Set("newfile", base::Value(ReplayPageName(new_path)));
  if (gone) {
    answer.Set(kReplayGoneKey, base::Value(true));
    failure = kReplayGoneText;
  }
  return Answer(failure == nullptr, failure, std::move(answer));
}

}  // namespace

std::string RenameReplay(const std::string& old_path, const std::string& title) {
  const std::string new_path = RenamedReplayPath(old_path, title);
  return RenameAnswer(old_path, new_path, RenameFailure(old_path, new_path, title), false);
}

const char kReplayNameShownText[] = "修改失败：列表中已有录像使用这个名称";
const char kReplayTitleTooLongText[] = "修改失败：名称太长，文件名最多 255 字节（约 81 个汉字）";
const char kReplayOutsideDeleteText[] = "删除失败：只能删除录像文件夹中的录像";
const char kReplayOutsideRenameText[] = "修改失败：只能修改录像文件夹中的录像";

bool IsReplayInFolder(const std::string& path, const std::string& folder) {
  if (!IsPlainAbsolutePath(path) || folder.empty()) return false;
  if (FileExtension(path) != kReplayExtension) return false;
  const std::string inside = Resolved(ParentFolder(path));
  const std::string root = Resolved(folder);
  if (inside.empty() || root.empty()) return false;
  return inside == root || inside.compare(0, root.size() + 1, root + "/") == 0;
}

// A file gone since the page listed it fails the folder check (its folder
// may have gone with it) as well as the operation: either way the page is
// told that it is gone, not that it lies outside or needs a hand.
std::string DeleteReplayIn(const std::string& folder, const std::string& path) {
  const bool inside = IsReplayInFolder(path, folder);
  const bool done = inside && DeleteReplayFile(path);
  base::Value answer(base::Value::Type::kDictionary);
  if (!done && IsReplayFileGone(path)) {
    answer.Set(kReplayGoneKey, base::Value(true));
    return Answer(false, kReplayGoneText, std::move(answer));
  }
  return Answer(done, inside ? kDeleteFailedText : kReplayOutsideDeleteText, std::move(answer));
}

std::string RenameReplayIn(const std::string& folder, const std::string& old_path,
                           const std::string& title) {
  const std::string new_path = RenamedReplayPath(old_path, title);
  const char* failure = IsReplayInFolder(old_path, folder)
                            ? RenameFailure(old_path, new_path, title)
                            : kReplayOutsideRenameText;
  return RenameAnswer(old_path, new_path, failure,
                      failure != nullptr && IsReplayFileGone(old_path));
}
