// The small files the client keeps for the player (the settings, the
// remembered login), each read whole and replaced whole. Other programs act
// on them too: an editor, a sync tool, a link a dotfile manager makes. What
// the client finds at such a path that is not a plain file of a sensible
// size is not its to read or replace: it is left as it is, and the caller
// hears that the file cannot be used.
#pragma once

#include <cstddef>
#include <string>

namespace win {

// Such a file holds a few hundred bytes; one larger than this is no file
// the client wrote, and reading it would cost the client its memory and
// time for nothing.
constexpr size_t kOwnFileMaxBytes = 1 << 20;

// True with the file's bytes in *text, or with an empty *text and *exists
// false when nothing is at the path. False, with the thread's last error
// set, when something is there that is not a plain file (a link, whatever
// it names; a folder, FIFO, device or socket), a file that cannot be read,
// or one larger than kOwnFileMaxBytes (ERROR_FILE_TOO_LARGE). Never waits
// on what is at the path.
bool ReadOwnFile(const std::string& path, std::string* text, bool* exists);

// Puts `text` at the path in one step (a reader sees the old text or the
// new, never a part), as a file only its user may read (0600), in place of
// the plain file there or where there is nothing. False, with the thread's
// last error set, when anything else is at the path, which is then left as
// it is (never written through, never replaced), or when the write fails
// (the old file then as it was).
bool ReplaceOwnFile(const std::string& path, const std::string& text);

}  // namespace win
