#include "app/settings/login_text_cipher.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "foundation/rc4_cipher.h"
#include "foundation/text_encoding.h"

namespace {

TEST(LoginTextCipherTest, TextsComeBackAsTheyWent) {
  Rc4Cipher cipher;
  const std::string texts[] = {
      "a", "player@example.com", "\xE7\x8E\xA9\xE5\xAE\xB6 with blanks",
      std::string(254, 'x'),  // the longest the cipher takes
  };
  for (const std::string& text : texts) {
    const std::string stored = EncipherLoginText(&cipher, text);
    ASSERT_FALSE(stored.empty()) << text;
    EXPECT_EQ(std::string::npos, stored.find(text)) << "never stored in plain";
    EXPECT_EQ(stored, EncipherLoginText(&cipher, text)) << "the same text, the same stored form";
    EXPECT_EQ(text, DecipherLoginText(&cipher, stored));
  }
}

TEST(LoginTextCipherTest, WhatCannotBeEncipheredIsStoredEmpty) {
  Rc4Cipher cipher;
  EXPECT_EQ("", EncipherLoginText(&cipher, ""));
  EXPECT_EQ("", EncipherLoginText(&cipher, std::string(255, 'x')));
  EXPECT_EQ("", EncipherLoginText(nullptr, "text"));
  std::unique_ptr<Rc4Cipher> keyless(Rc4Cipher::CreateKeylessForTesting());
  EXPECT_EQ("", EncipherLoginText(keyless.get(), "text"));
  EXPECT_EQ("", DecipherLoginText(keyless.get(), EncipherLoginText(&cipher, "text")));
}

TEST(LoginTextCipherTest, StoredValuesNotWrittenByTheClientGiveSafeText) {
  Rc4Cipher cipher;
  EXPECT_EQ("", DecipherLoginText(&cipher, ""));
  EXPECT_EQ("", DecipherLoginText(nullptr, "AAAA"));

  // Bytes that decipher to no zero byte: the text ends with them.
  std::string plain;
  for (int i = 0; i < 40; ++i) plain.push_back(static_cast<char>('A' + i % 26));
  uint8_t* enciphered = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(1, cipher.Encrypt(reinterpret_cast<const uint8_t*>(plain.data()),
                              static_cast<uint32_t>(plain.size()), &enciphered, &length));
  // Drop the enciphered zero byte, so that nothing ends the text.
  const std::string stored = Base64Encode(enciphered, length - 1);
  delete[] enciphered;
  EXPECT_EQ(plain, DecipherLoginText(&cipher, stored));

  // Arbitrary Base64 and non-Base64 text: whatever comes back is valid UTF-8
  // and no longer than what was stored.
  for (const std::string& junk : {std::string("////////"), std::string("not base64 !!"),
                                  std::string("\xFF\xFE"), std::string(400, 'Z')}) {
    const std::string text = DecipherLoginText(&cipher, junk);
    EXPECT_EQ(std::string::npos, text.find('\0')) << junk;
    EXPECT_EQ(text, Utf16ToUtf8(Utf8ToUtf16(text))) << "valid UTF-8: " << junk;
    int count = 0;
    const size_t stored_bytes = Base64Decode(junk.data(), junk.size(), &count).size();
    // At most three bytes of UTF-8 for each deciphered byte.
    EXPECT_LE(text.size(), 3 * stored_bytes) << junk;
  }
  // A cipher text that deciphers to bytes that are not UTF-8.
  const std::string not_utf8 = "\xC3\x28\xFF";
  const std::string stored_bad = EncipherLoginText(&cipher, not_utf8);
  EXPECT_EQ("\xEF\xBF\xBD(\xEF\xBF\xBD", DecipherLoginText(&cipher, stored_bad));
}

}  // namespace
