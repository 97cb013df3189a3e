// Small path and file helpers over POSIX, for '/'-separated UTF-8 paths.
#pragma once

#include <sys/types.h>

#include <string>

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

// Writes the whole text to a new file at the path (mode 0666 before umask),
// replacing an existing one only once everything is on disk: after a crash or
// power loss the path holds the old or the new text. Temporaries of the same
// path ("<path>.tmp-XXXXXX") that an interrupted save left are removed.
bool WriteFileAtomically(const std::string& path, const std::string& contents);

// The process's file-creation mask, read without changing it (so without
// disturbing files other threads are creating).
mode_t ProcessUmask();

}  // namespace base
