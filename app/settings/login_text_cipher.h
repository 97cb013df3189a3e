// The form in which the login store keeps a remembered text: the text's
// UTF-8 bytes and one zero byte, enciphered with the client's RC4 cipher,
// then Base64. An empty text is kept as the empty string.
#pragma once

#include <string>

class Rc4Cipher;

// The stored form of `text`; empty for an empty text and for one the cipher
// refuses (more than 254 bytes, or a cipher without a key).
std::string EncipherLoginText(Rc4Cipher* cipher, const std::string& text);

// The text back from its stored form: the deciphered bytes up to the first
// zero byte, and never past the deciphered bytes when there is none. Empty
// when the stored text is empty or cannot be deciphered. Bytes that are not
// UTF-8 (a value not written by the client) come back as U+FFFD, so that
// what is handed to a page is always text.
std::string DecipherLoginText(Rc4Cipher* cipher, const std::string& stored);
