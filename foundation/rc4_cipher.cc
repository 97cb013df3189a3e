#include "foundation/rc4_cipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <new>
#include <utility>

#include "platform/win/last_error.h"

namespace {

// The password the key is derived from; hashed without a terminator.
constexpr char kPassword[] = "mqTarnVelk";
constexpr size_t kPasswordLength = sizeof(kPassword) - 1;

// The Base provider's default RC4 key is 40 bits of the hash; without the
// no-salt flag it pads the key with eleven zero bytes of salt. Cipher texts
// stored by the Windows client only decrypt under exactly this key.
constexpr size_t kKeyBytesFromHash = 5;

// The size the platform was told the output buffer holds, which bounds the
// input plus its added zero byte.
constexpr uint32_t kEncryptBufferLimit = 255;

// The provider's error for a missing or unusable key handle.
constexpr uint32_t kBadKeyError = 0x80090003;  // NTE_BAD_KEY

// RC4 from a fresh key schedule over the whole buffer, in place.
void Rc4InPlace(const uint8_t* key, size_t key_length, uint8_t* bytes, size_t length) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + key[static_cast<size_t>(i) % key_length]);
    std::swap(s[i], s[j]);
  }
  uint8_t x = 0;
  uint8_t y = 0;
  for (size_t n = 0; n < length; ++n) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    bytes[n] ^= s[static_cast<uint8_t>(s[x] + s[y])];
  }
}

}  // namespace

Rc4Cipher::Rc4Cipher() { AcquireKey(); }

Rc4Cipher::Rc4Cipher(NoKey) : keyless_(true) {}

Rc4Cipher::~Rc4Cipher() { ReleaseKey(); }

Rc4Cipher* Rc4Cipher::CreateKeylessForTesting() { return new Rc4Cipher(NoKey{}); }

int Rc4Cipher::AcquireKey() {
  if (have_key_) return 1;
  if (keyless_) {
    last_error_ = kBadKeyError;
    return 0;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned digest_length = 0;
  if (EVP_Digest(kPassword, kPasswordLength, digest, &digest_length, EVP_md5(), nullptr) != 1 ||
      digest_length < kKeyBytesFromHash) {
    last_error_ = kBadKeyError;
    return 0;
  }
  std::memset(key_, 0, sizeof(key_));
  std::memcpy(key_, digest, kKeyBytesFromHash);
  have_key_ = true;
  return 1;
}

void Rc4Cipher::ReleaseKey() {
  std::memset(key_, 0, sizeof(key_));
  have_key_ = false;
}

int Rc4Cipher::Encrypt(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length) {
  return Crypt(data, length, kEncryptBufferLimit, out, out_length);
}

int Rc4Cipher::Decrypt(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length) {
  return Crypt(data, length, 0, out, out_length);
}

int Rc4Cipher::Crypt(const uint8_t* data, uint32_t length, uint32_t limit, uint8_t** out,
                     uint32_t* out_length) {
  if (!have_key_) {
    last_error_ = kBadKeyError;
    return -1;
  }
  if (out == nullptr || out_length == nullptr || (data == nullptr && length > 0)) {
    last_error_ = win::ERROR_INVALID_PARAMETER;
    return -1;
  }
  // The data travels with one added zero byte, which must fit both the
  // declared buffer and a 32-bit length.
  if (length == UINT32_MAX || (limit != 0 && length + 1 > limit)) {
    last_error_ = win::ERROR_MORE_DATA;
    return -1;
  }
  const uint32_t total = length + 1;
  uint8_t* buffer = new (std::nothrow) uint8_t[total]();
  if (buffer == nullptr) {
    last_error_ = win::ERROR_NOT_ENOUGH_MEMORY;
    return -1;
  }
  if (length > 0) std::memcpy(buffer, data, length);
  Rc4InPlace(key_, sizeof(key_), buffer, total);
  *out = buffer;
  *out_length = total;
  return 1;
}
