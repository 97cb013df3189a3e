// Small path and file helpers over POSIX, for '/'-separated UTF-8 paths.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace base {

// True when the path names a folder (symbolic links followed).
bool DirectoryExists(const std::string& path);

// True when anything exists at the path (the path itself is not followed).
bool PathExists(const std::string& path);

// True when the path begins with '/'.
bool IsAbsolutePath(const std::string& path);

// The path as it is when absolute, else under the current folder; empty when
// the current folder cannot be told.
std::string MakeAbsolutePath(const std::string& path);

// The path without its last component: "/a/b" -> "/a", "/a/b/" -> "/a/b",
// "/x" -> "/", "x" -> "", "/" -> "" and "" -> "" (nothing left to cut).
std::string RemoveLastComponent(const std::string& path);

// The path with exactly one '/' at its end added when it has none.
std::string EnsureTrailingSeparator(const std::string& path);

// folder + '/' + name, with a single separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);

// The last component of a path ("/a/b.txt" -> "b.txt").
std::string BaseName(const std::string& path);

// Whether a relative path ('/' between its parts) joined to a folder names
// something inside that folder: not absolute, without a ".." part and
// without a zero byte (which would end the name early).
bool StaysBelowItsFolder(const std::string& relative_path);

// Writes the whole text to a new file at the path (of `mode` before umask),
// replacing an existing one only once everything is on disk: after a crash or
// power loss the path holds the old or the new text. The file always gets
// `mode` anew, whatever the one it replaces had. Temporaries of the same
// path ("<path>.tmp-XXXXXX") that an interrupted save left are removed.
bool WriteFileAtomically(const std::string& path, const std::string& contents, mode_t mode = 0666);

// Temporary files are held under an exclusive flock (OpenHeldTemporary) from
// just after they are created until they are renamed into place or removed.
// A writer that dies (killed, power loss) drops its lock with the process, so
// a temporary that can be locked belongs to no running writer, in this
// process or another, and nobody will ever finish it. This removes every
// such regular file of the open folder `folder` whose name `is_temporary`
// accepts.
void RemoveAbandonedTemporaries(int folder,
                                const std::function<bool(const std::string& name)>& is_temporary);

// Opens `name` (no link) in the open folder `folder` for writing from its
// start, creating it with `mode` (an existing file gets `mode` too), and
// holds it as a temporary in use until the descriptor is closed. -1 with
// errno set; EBUSY when another writer holds it.
int OpenHeldTemporary(int folder, const std::string& name, mode_t mode);

// Opens the folder that `names` lead to below the open folder `base`, one
// level at a time and never through a link, making each missing level
// private to the user (0700). What is checked along the way stays what is
// used however the names change meanwhile: writes through the descriptor
// go where it was opened. -1 with errno set: ELOOP for a link on the way,
// ENOTDIR for another file there.
int OpenPrivateFolderBelow(int base, const std::vector<std::string>& names);

// Writes all of `data` to `fd`; false with errno set.
bool WriteAll(int fd, const char* data, size_t size);

// The mode of a file that holds the user's own data (settings, the
// remembered login, the log, downloads): nobody else may read it.
constexpr mode_t kPrivateFileMode = 0600;

// The process's file-creation mask, read without changing it (so without
// disturbing files other threads are creating).
mode_t ProcessUmask();

}  // namespace base
