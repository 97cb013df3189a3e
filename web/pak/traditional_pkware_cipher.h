// The traditional PKWARE encryption of zip members ("ZipCrypto"), for
// writing members whose encryption header is chosen by the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr size_t kPkwareHeaderSize = 12;

// The encryption header followed by `data` (a member's compressed bytes),
// all encrypted with `password`. The header's first eleven bytes are
// `salt`; its last byte is the top byte of `crc` (the CRC-32 of the
// uncompressed member), which readers use to tell a wrong password.
std::string EncryptTraditionalPkware(const std::string& password,
                                     const std::array<uint8_t, kPkwareHeaderSize - 1>& salt,
                                     uint32_t crc, const std::string& data);
