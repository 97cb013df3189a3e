#include "foundation/rc4_cipher.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "platform/win/last_error.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Runs Encrypt or Decrypt, checks the hand-over and frees the buffer.
enum class Op { kEncrypt, kDecrypt };
Bytes Crypt(Rc4Cipher& cipher, Op op, const Bytes& in) {
  uint8_t* out = nullptr;
  uint32_t out_length = 0;
  const uint8_t* data = in.empty() ? nullptr : in.data();
  const uint32_t length = static_cast<uint32_t>(in.size());
  const int result = op == Op::kEncrypt ? cipher.Encrypt(data, length, &out, &out_length)
                                        : cipher.Decrypt(data, length, &out, &out_length);
  EXPECT_EQ(1, result);
  if (result != 1 || out == nullptr) return {};
  Bytes bytes(out, out + out_length);
  delete[] out;
  return bytes;
}

// Cipher texts worked out apart from this class, by a plain RC4 written from
// the key derivation (the first five bytes of the password's MD5 and eleven
// zero bytes of salt) over the text and its zero byte; no cipher text of the
// Windows client was at hand. They pin that derivation, not merely that
// encryption and decryption agree.
TEST(Rc4CipherTest, MatchesTheStoredCipherTexts) {
  const struct {
    std::string text;
    std::string cipher_hex;
    std::string base64;
  } cases[] = {
      {"", "2d", "LQ=="},
      {"abc", "4c9e8de3", "TJ6N4w=="},
      {"test123", "59999d97ba33de3c", "WZmdl7oz3jw="},
  };
  Rc4Cipher cipher;
  for (const auto& c : cases) {
    const Bytes cipher_text = Crypt(cipher, Op::kEncrypt, FromText(c.text));
    EXPECT_EQ(FromHex(c.cipher_hex), cipher_text) << c.text;
    EXPECT_EQ(c.base64, Base64Encode(cipher_text.data(), cipher_text.size())) << c.text;
  }
}

// Far into the key stream, where a slip in the index arithmetic would show.
TEST(Rc4CipherTest, KeyStreamFarFromItsStart) {
  Rc4Cipher cipher;
  const Bytes stream = Crypt(cipher, Op::kDecrypt, Bytes(599, 0));
  ASSERT_EQ(600u, stream.size());
  EXPECT_EQ(FromHex("2dfceee38b01ed3c"), Bytes(stream.begin(), stream.begin() + 8));
  EXPECT_EQ(FromHex("0b5cd908bc2ff0a2b3fa967a"), Bytes(stream.begin() + 250, stream.begin() + 262));
  EXPECT_EQ(FromHex("0eea4a75c258581b5440"), Bytes(stream.begin() + 590, stream.end()));
}

TEST(Rc4CipherTest, DecryptGivesTextTerminatorAndOneMoreByte) {
  Rc4Cipher cipher;
  EXPECT_EQ(FromHex("616263008b"), Crypt(cipher, Op::kDecrypt, FromHex("4c9e8de3")));

  const Bytes text = FromText("remembered login \xe7\x99\xbb\xe5\xbd\x95");
  const Bytes round = Crypt(cipher, Op::kDecrypt, Crypt(cipher, Op::kEncrypt, text));
  ASSERT_EQ(text.size() + 2, round.size());
  EXPECT_EQ(text, Bytes(round.begin(), round.begin() + static_cast<long>(text.size())));
  EXPECT_EQ(0, round[text.size()]);
}

// Every call starts the key stream afresh, in one object or in two.
TEST(Rc4CipherTest, SameTextSameCipherText) {
  Rc4Cipher first;
  Rc4Cipher second;
  const Bytes text = FromText("same text");
  const Bytes once = Crypt(first, Op::kEncrypt, text);
  EXPECT_EQ(once, Crypt(first, Op::kEncrypt, text));
  EXPECT_EQ(once, Crypt(second, Op::kEncrypt, text));
}

TEST(Rc4CipherTest, EncryptTakesAtMost254Bytes) {
  Rc4Cipher cipher;
  EXPECT_EQ(255u, Crypt(cipher, Op::kEncrypt, Bytes(254, 'x')).size());

  for (uint32_t length : {255u, 256u, 4096u}) {
    const Bytes data(length, 'x');
    uint8_t sentinel = 0;
    uint8_t* out = &sentinel;
    uint32_t out_length = 12345;
    EXPECT_EQ(-1, cipher.Encrypt(data.data(), length, &out, &out_length)) << length;
    EXPECT_EQ(&sentinel, out);
    EXPECT_EQ(12345u, out_length);
    EXPECT_EQ(win::ERROR_MORE_DATA, cipher.last_error());
  }
  // Decryption has no such limit.
  EXPECT_EQ(4097u, Crypt(cipher, Op::kDecrypt, Bytes(4096, 'x')).size());
}

TEST(Rc4CipherTest, WithoutKeyEveryCallFails) {
  std::unique_ptr<Rc4Cipher> keyless(Rc4Cipher::CreateKeylessForTesting());
  EXPECT_EQ(0, keyless->AcquireKey());

  Rc4Cipher released;
  released.ReleaseKey();

  const Bytes data = FromText("abc");
  for (Rc4Cipher* cipher : {keyless.get(), &released}) {
    uint8_t sentinel = 0;
    uint8_t* out = &sentinel;
    uint32_t out_length = 12345;
    EXPECT_EQ(-1, cipher->Encrypt(data.data(), 3, &out, &out_length));
    EXPECT_EQ(-1, cipher->Decrypt(data.data(), 3, &out, &out_length));
    EXPECT_EQ(&sentinel, out);
    EXPECT_EQ(12345u, out_length);
    EXPECT_NE(0u, cipher->last_error());
  }

  EXPECT_EQ(1, released.AcquireKey());
  EXPECT_EQ(FromHex("4c9e8de3"), Crypt(released, Op::kEncrypt, data));
}

}  // namespace
