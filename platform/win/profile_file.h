// Profile (ini) files read and written key by key, the way Windows' profile
// functions do it, over UTF-8 files:
//
//   [Section]
//   Key=Value
//
// Section and key names compare without regard to ASCII case; values lose
// the blanks around them and one pair of enclosing quotes (" or ') when
// read. A write changes the one line it concerns, or adds one, and keeps
// every other byte of the file (comments, blank lines, line ends, a
// byte-order mark) as it was; the new file replaces the old in one step, so
// a reader sees either the old text or the new, never a part of it. The
// files hold the user's own values: they are written with mode 0600.
//
// They are the client's own files (own_file.h): whatever is at the path
// that is not a plain file of at most kOwnFileMaxBytes (a link, a folder, a
// FIFO, a file grown huge) reads as a missing file and is never written
// through or replaced.
//
// Callers on different threads may share a file: each call reads, or reads,
// edits and rewrites, under one lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/last_error.h"

namespace win {

using UINT = uint32_t;

// Copies the value of `key` in `section`, or `default_value` (less its
// trailing blanks) when the file, the section or the key is missing, into
// *out. `size` is the buffer Windows would be given, in UTF-16 units: at
// most size - 1 units come back (a character is never cut in half). Returns
// the number of UTF-16 units in *out.
DWORD GetPrivateProfileString(const std::string& section, const std::string& key,
                              const std::string& default_value, std::string* out, DWORD size,
                              const std::string& file);

// The value's leading decimal digits as a number (0 when it starts with
// anything else, a sign included; the largest UINT when it does not fit);
// `default_value` when the key is missing or its value is empty.
UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                          const std::string& file);

// Sets `key` in `section` to `value`, adding the section and the key when
// missing and the file when it does not exist (its folder must). False, with
// the thread's last error set, when the file cannot be read or written or is
// no plain file of the size such a file has, and
// (ERROR_INVALID_PARAMETER) for an empty file name or for names and values
// the file could not hold: an empty section or key, a section holding ']',
// a key holding '=' or starting with '[' or ';', any of them holding a line
// break.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);

// WritePrivateProfileString for several keys of one section in one rewrite:
// a reader (or a crash) sees all of them old or all of them new, never some
// of each. Nothing is written when any of them could not be.
bool WritePrivateProfileStrings(const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& values,
                                const std::string& file);

}  // namespace win
