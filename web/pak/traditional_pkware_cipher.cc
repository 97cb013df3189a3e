/*
 * Encrypts a zip member with the traditional PKWARE stream cipher. PkwareKeys starts from fixed
 * keys, takes in the password byte by byte, and then, for each byte, XORs it with a keystream byte
 * drawn from the third key before feeding the plain byte back in. EncryptTraditionalPkware drives
 * one key state through the eleven salt bytes, the CRC's top byte and the data, in that order, so
 * every byte's key depends on all the bytes before it.
 */
#include "web/pak/traditional_pkware_cipher.h"

#include <zlib.h>

namespace {

class PkwareKeys {
 public:
  explicit PkwareKeys(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }

  uint8_t Encrypt(uint8_t plain) {
    const uint32_t temp = (keys_[2] | 2) & 0xffff;
    const uint8_t cipher = static_cast<uint8_t>(plain ^ (((temp * (temp ^ 1)) >> 8) & 0xff));
    // The key state takes in the plain byte, not the cipher byte, so a reader must update with
    // each byte it has just decrypted.
    Update(plain);
    return cipher;
  }

 private:
  // One step of the CRC-32 register, without zlib's pre- and post-inversion.
  uint32_t Crc32Step(uint32_t crc, uint8_t byte) const {
    return static_cast<uint32_t>(table_[(crc ^ byte) & 0xff]) ^ (crc >> 8);
  }

  void Update(uint8_t plain) {
    keys_[0] = Crc32Step(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
    keys_[2] = Crc32Step(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }

  const z_crc_t* table_ = get_crc_table();
  uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

}  // namespace

std::string EncryptTraditionalPkware(const std::string& password,
                                     const std::array<uint8_t, kPkwareHeaderSize - 1>& salt,
                                     uint32_t crc, const std::string& data) {
  PkwareKeys keys(password);
  std::string out;
  out.reserve(kPkwareHeaderSize + data.size());
  for (uint8_t byte : salt) out.push_back(static_cast<char>(keys.Encrypt(byte)));
  // The twelfth header byte; after decrypting, a reader compares it with the CRC's top byte.
  out.push_back(static_cast<char>(keys.Encrypt(static_cast<uint8_t>(crc >> 24))));
  for (char c : data) out.push_back(static_cast<char>(keys.Encrypt(static_cast<uint8_t>(c))));
  return out;
}
