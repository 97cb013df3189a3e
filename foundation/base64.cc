#include "foundation/base64.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// One entry for each character code up to 'z'; everything that is not in the
// alphabet decodes as 0.
constexpr int kTableSize = 'z' + 1;

struct DecodeTable {
  uint8_t value[kTableSize] = {};
  constexpr DecodeTable() {
    for (int i = 0; i < 64; ++i) {
      value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
  }
};
constexpr DecodeTable kDecode;

// The text comes from pages, so any byte may appear: codes past the table
// (and bytes with the high bit, which are negative as char) count as 0 like
// every other character outside the alphabet.
uint8_t DecodeValue(char c) {
  const unsigned code = static_cast<unsigned char>(c);
  return code < static_cast<unsigned>(kTableSize) ? kDecode.value[code] : 0;
}

}  // namespace

std::string Base64Encode(const unsigned char* data, size_t length) {
  std::string text;
  if (length == 0) return text;
  text.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned b0 = data[i], b1 = data[i + 1], b2 = data[i + 2];
    text.push_back(kAlphabet[b0 >> 2]);
    text.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    text.push_back(kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
    text.push_back(kAlphabet[b2 & 63]);
  }
  const size_t left = length - i;
  if (left == 1) {
    const unsigned b0 = data[i];
    text.push_back(kAlphabet[b0 >> 2]);
    text.push_back(kAlphabet[(b0 & 3) << 4]);
    text.push_back(kPad);
    text.push_back(kPad);
  } else if (left == 2) {
    const unsigned b0 = data[i], b1 = data[i + 1];
    text.push_back(kAlphabet[b0 >> 2]);
    text.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    text.push_back(kAlphabet[(b1 & 15) << 2]);
    text.push_back(kPad);
  }
  return text;
}

std::string Base64Decode(const char* text, size_t length, int* counter) {
  std::string bytes;
  if (text == nullptr) return bytes;
  bytes.reserve(length / 4 * 3 + 3);
  size_t pos = 0;
  while (pos < length) {
    const char first = text[pos];
    if (first == '\r' || first == '\n') {
      ++pos;
      continue;
    }
    // A last group cut short is read as if it were padded with "=".
    char c[4];
    for (size_t k = 0; k < 4; ++k) c[k] = pos + k < length ? text[pos + k] : kPad;
    const unsigned s0 = DecodeValue(c[0]), s1 = DecodeValue(c[1]);
    const unsigned s2 = DecodeValue(c[2]), s3 = DecodeValue(c[3]);

    bytes.push_back(static_cast<char>(((s0 << 2) | (s1 >> 4)) & 0xff));
    int produced = 1;
    if (c[2] != kPad) {
      bytes.push_back(static_cast<char>((((s1 & 15) << 4) | (s2 >> 2)) & 0xff));
      ++produced;
      if (c[3] != kPad) {
        bytes.push_back(static_cast<char>((((s2 & 3) << 6) | s3) & 0xff));
        ++produced;
      }
    }
    if (counter != nullptr) *counter += produced;
    // The next group starts after the fourth character, padded or not.
    pos += 4;
  }
  return bytes;
}
