// Folder creation with every missing level, reporting Windows error codes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Creates `path` (absolute) and every missing folder above it. Returns 0 when
// the folder exists afterwards, otherwise the Windows code of the failing
// step: 161 for a relative path, 183 when a file stands at the path, 3 when a
// file stands in the way above it, 206 for a name too long. `mode`, when
// given, applies to the deepest level only (the others get 0777 & ~umask).
uint32_t CreateDirectoryTree(const std::string& path, const mode_t* mode = nullptr);

// CreateDirectoryTree where every level made gets mode 0700: folders made to
// hold the user's own files (settings, downloads) are closed to others.
// Levels that exist already keep their mode.
uint32_t CreatePrivateDirectoryTree(const std::string& path);

// CreateDirectoryTree for the folder holding the file `path`, or 161 when the
// path has no folder part to create.
uint32_t CreateParentDirectory(const std::string& path);
