// Renaming and deleting a replay file for the main page's replay list.
// "tb.action.rename_local_video" answers [RenameReplay(path, title)] and
// "tb.action.delete_local_video" answers [DeleteReplay(path)]; both answers
// are pretty-printed JSON objects.
#pragma once

#include <string>

// What every page action on a replay whose file is no longer there answers,
// so that the page can say so and drop the row instead of naming some other
// failure.
extern const char kReplayGoneText[];
// The key of the page answers that marks a replay whose file is gone.
extern const char kReplayGoneKey[];

// Whether nothing is at `path` any more: an absolute path without a zero
// byte or "." and ".." steps, whose file (or one of whose folders) does not
// exist. A file that is
// there but cannot be read is not gone.
bool IsReplayFileGone(const std::string& path);

// Removes the file at `path` (never a folder). False when nothing was removed,
// and for a path holding a zero byte, which would name another file.
bool DeleteReplayFile(const std::string& path);

// {"message": "" or "删除失败，请手动删除", "ret": 0 done or 1 failed}.
std::string DeleteReplay(const std::string& path);

// Whether `title` can name a file beside the old one: not empty, not "." or
// "..", and without '/', '\' or a zero byte, so that the new name stays in
// the old file's folder; nor a Windows device name (IsWindowsDeviceName),
// which the game could not open.
bool IsUsableReplayTitle(const std::string& title);

// The old file's folder, then `title` followed by the old file's extension
// ("/R/a.StormReplay" with "b.c" -> "/R/b.c.StormReplay").
std::string RenamedReplayPath(const std::string& old_path, const std::string& title);

// Renames `old_path` to `new_path`, never replacing what is already at
// `new_path`. False when nothing was renamed.
bool RenameWithoutReplacing(const std::string& new_path, const std::string& old_path);

// Renames the replay under a new title in its own folder, keeping its
// extension. An unusable title (IsUsableReplayTitle), an existing file of the
// new name and any other refusal leave everything as it was and answer ret 1;
// a title that with the extension passes the file system's 255 bytes of a
// name is answered kReplayTitleTooLongText.
// {"message": "" or "修改失败，请手动修改", "newfile": the new path,
//  "orifile": the old path, "ret": 0 done or 1 failed}.
std::string RenameReplay(const std::string& old_path, const std::string& title);

// Whether `path` names a replay file (the replay extension) inside `folder`,
// at any depth: an absolute path without "." or ".." steps whose folder,
// once links are resolved, lies inside `folder`'s own resolved path. Pages
// name replays by full path; nothing outside the replay folder may be
// deleted or renamed through them.
bool IsReplayInFolder(const std::string& path, const std::string& folder);

// DeleteReplay of a replay inside `folder` (IsReplayInFolder); anything
// else is left alone and answered {"message": kReplayOutsideDeleteText,
// "ret": 1}. When it fails because the file is gone (IsReplayFileGone), the
// answer is {"gone": true, "message": kReplayGoneText, "ret": 1}.
std::string DeleteReplayIn(const std::string& folder, const std::string& path);
// RenameReplay of a replay inside `folder`; anything else is left alone and
// answered with ret 1 and kReplayOutsideRenameText. When it fails because
// the file is gone, the message is kReplayGoneText and "gone" is true.
std::string RenameReplayIn(const std::string& folder, const std::string& old_path,
                           const std::string& title);

extern const char kReplayTitleTooLongText[];
// A rename to the name the list shows another file by.
extern const char kReplayNameShownText[];
extern const char kReplayOutsideDeleteText[];
extern const char kReplayOutsideRenameText[];
