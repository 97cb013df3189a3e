// Times and attributes of archive items, between the library's Windows forms
// (FILETIME, 32-bit file attributes) and the file system's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>

#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
// Set when the high 16 bits hold a POSIX st_mode.
constexpr uint32_t kAttributeUnixExtension = 0x8000;

// FILETIME counts 100 ns since 1601-01-01 UTC.
struct timespec TimespecFromFiletime(const FILETIME& time);
FILETIME FiletimeFromTimespec(const struct timespec& time);

// The permission bits an extracted item gets from its attributes, or none
// when they say nothing the file system can hold. `current` is the item's
// mode as created.
//  - With the POSIX extension: its permission bits less the umask (as for any
//    file the user makes: an archive's 0777 must not make files others can
//    change), never set-id or sticky bits (an update must not plant a
//    set-user-id program). A folder keeps its owner's full access, so that
//    the items after it can be written.
//  - Windows bits only: read-only takes the write bits off a file; a folder
//    stays as it is (Windows ignores read-only on folders).
std::optional<mode_t> ModeFromAttributes(uint32_t attributes, bool is_folder, mode_t current,
                                         mode_t umask);

// What the file type of a POSIX mode is called when extraction cannot write
// an item of that type ("symbolic link", "named pipe" ...), or null for a
// regular file, a folder, or a mode that names no type.
const char* UnwritableFileType(mode_t posix_mode);

// The attributes a packed file carries: the Windows bits the file system can
// tell, with the POSIX mode in the high 16 bits.
uint32_t AttributesFromStat(const struct stat& st);

}  // namespace sevenzip
