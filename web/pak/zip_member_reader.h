// One member of a zip archive, read whole and only when it is intact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The bytes of the member `name` of the archive at `archive_path`. Names
// are compared byte for byte except that ASCII letters match either case;
// when several members match, the first in the archive's directory wins.
// An encrypted member is opened with `password`; a member stored without
// encryption is read as it is (its checksum still has to match).
//
// Nothing comes back when the archive cannot be opened, when no member
// matches, when the member is empty or declares more than `max_size` bytes
// (refused before anything is allocated), when it is neither stored nor
// deflated, when the password is wrong, or when the member is damaged:
// its data must yield exactly the declared number of bytes, a deflated
// stream must end properly right at the end of the data, and the CRC must
// match. Damaged or refused members are noted in the log.
std::optional<std::string> ReadZipMember(const std::string& archive_path, const std::string& name,
                                         const std::string& password, uint64_t max_size);
