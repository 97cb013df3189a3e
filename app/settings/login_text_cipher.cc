/*
 * Converts a login text to the store's form and back again. The bytes pass through the cipher's
 * Encrypt or Decrypt, which hand back a new[] buffer that is deleted here, and Base64 turns those
 * bytes into ini-safe text. Every failure, like an empty input, gives the empty string, so a
 * caller cannot tell the two apart.
 */
#include "app/settings/login_text_cipher.h"

#include <cstdint>
#include <limits>

#include "foundation/base64.h"
#include "foundation/rc4_cipher.h"
#include "foundation/text_encoding.h"

std::string EncipherLoginText(Rc4Cipher* cipher, const std::string& text) {
  // The cipher takes a uint32_t length, so a longer text could not be passed whole.
  if (!cipher || text.empty() || text.size() > std::numeric_limits<uint32_t>::max()) {
    return std::string();
  }
  uint8_t* out = nullptr;
  uint32_t out_length = 0;
  if (cipher->Encrypt(reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<uint32_t>(text.size()), &out, &out_length) != 1 ||
      !out) {
    return std::string();
  }
  std::string stored = Base64Encode(out, out_length);
  delete[] out;
  return stored;
}

std::string DecipherLoginText(Rc4Cipher* cipher, const std::string& stored) {
  if (!cipher || stored.empty()) return std::string();
  int decoded_count = 0;
  const std::string bytes = Base64Decode(stored.data(), stored.size(), &decoded_count);
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max() - 1) {
    return std::string();
  }
  uint8_t* out = nullptr;
  uint32_t out_length = 0;
  if (cipher->Decrypt(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), &out, &out_length) != 1 ||
      !out) {
    return std::string();
  }
  // Only the bytes deciphered from the stored ones count; the cipher's own
  // added byte after them is no part of the text.
  size_t length = 0;
  // For example, 5 stored bytes that decipher to "abcd" and a zero, with out_length 6 because of
  // the added byte, give limit 5 and length 4.
  const size_t limit = out_length < bytes.size() ? out_length : bytes.size();
  while (length < limit && out[length] != 0) ++length;
  std::string text(reinterpret_cast<const char*>(out), length);
  delete[] out;
  return Utf16ToUtf8(Utf8ToUtf16(text));
}
