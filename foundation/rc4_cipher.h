// RC4 under the fixed key of the client, derived as the Windows client had the
// Base Cryptographic Provider derive it: the 40-bit key is the first five
// bytes of MD5("mqTarnVelk") followed by eleven zero bytes of salt, and every
// call starts the key stream afresh. The tests' cipher texts were worked out
// here from that derivation, not taken from that client.
#pragma once

#include <cstdint>

class Rc4Cipher {
 public:
  Rc4Cipher();
  ~Rc4Cipher();
  Rc4Cipher(const Rc4Cipher&) = delete;
  Rc4Cipher& operator=(const Rc4Cipher&) = delete;

  // 1 when the key is held, 0 when it cannot be had.
  int AcquireKey();
  void ReleaseKey();

  // Enciphers the data followed by one zero byte. At most 254 bytes fit; on
  // success *out is a new[] buffer of length + 1 bytes that the caller
  // delete[]s, and the result is 1. On failure -1, and nothing is stored.
  int Encrypt(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length);
  // Deciphers the data followed by one zero byte (length + 1 bytes out).
  int Decrypt(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* out_length);

  uint32_t last_error() const { return last_error_; }

  // A cipher that has no key, as one whose provider could not be acquired.
  static Rc4Cipher* CreateKeylessForTesting();

 private:
  struct NoKey {};
  explicit Rc4Cipher(NoKey);
  int Crypt(const uint8_t* data, uint32_t length, uint32_t limit, uint8_t** out,
            uint32_t* out_length);

  uint32_t last_error_ = 0;
  bool have_key_ = false;
  bool keyless_ = false;
  uint8_t key_[16] = {};
};
