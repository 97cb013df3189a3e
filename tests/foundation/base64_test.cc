#include "foundation/base64.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Decodes from a heap block of exactly the text's length, with no terminator
// behind it, so that the sanitizers see any read past the input.
std::string DecodeExact(const std::string& text, int* counter) {
  std::unique_ptr<char[]> block(new char[text.size()]);
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  return Base64Decode(block.get(), text.size(), counter);
}

std::string Decode(const std::string& text) {
  int counter = 0;
  std::string bytes = DecodeExact(text, &counter);
  EXPECT_EQ(static_cast<int>(bytes.size()), counter) << text;
  return bytes;
}

TEST(Base64EncodeTest, PadsEachStartedGroupToFourCharacters) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\xfd", 3), "//79"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Encode(c.bytes)) << c.text;
}

TEST(Base64EncodeTest, EveryByteValueSurvivesTheRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  for (size_t length = 0; length <= bytes.size(); length += 1 + length / 8) {
    const std::string part = bytes.substr(bytes.size() - length);
    const std::string text = Encode(part);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(part, Decode(text)) << length;
  }
}

TEST(Base64DecodeTest, Cases) {
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      // Line breaks between groups are skipped; a padded last group followed
      // by a line break adds nothing.
      {"Zm9v\r\nYmFy", "foobar"},
      {"\r\nZm9v\r\n\r\nYmFy\n", "foobar"},
      {"Zg==\r\n", "f"},
      // Inside a group a line break is a character worth 0.
      {"Zg\r\n", std::string("f\0\0", 3)},
      // Texts written back to back decode group after group.
      {"Zg==Zm8=", "ffo"},
      {"Zg==Zg==Zg==", "fff"},
      // A space or "=" in the first two places counts as 0.
      {" QI=", "\x01\x02"},
      {"=QI=", "\x01\x02"},
      {"Q ==", "@"},
      {"Q===", "@"},
      // A short last group reads as if padded.
      {"Q", "@"},
      {"QQ", "A"},
      {"Zm8", "fo"},
      {"Zm9vY", "foo`"},
      {"Zm9vYmE", "fooba"},
      {"Zm9v\r\nQQ", "fooA"},
      // Codes past 'z' and bytes with the high bit count as 0.
      {"{|}~", std::string(3, '\0')},
      {"\x7f\x80\xc3\xff", std::string(3, '\0')},
      {"Zm\xffv", std::string("f`/", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
}

TEST(Base64DecodeTest, CounterIsRaisedNeverReset) {
  int counter = 7;
  EXPECT_EQ("", DecodeExact("", &counter));
  EXPECT_EQ(7, counter);
  EXPECT_EQ("", DecodeExact("\r\n\r\n", &counter));
  EXPECT_EQ(7, counter);
  EXPECT_EQ("foobar", DecodeExact("Zm9vYmFy", &counter));
  EXPECT_EQ(13, counter);
  EXPECT_EQ("f", DecodeExact("Zg==", &counter));
  EXPECT_EQ(14, counter);
}

// Every byte value, in the first and in the last place of a group, read from
// a block with nothing after it: characters outside the alphabet are worth 0,
// and no value reads outside the decoder's table.
TEST(Base64DecodeTest, EveryByteValueIsReadWithinBounds) {
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const char* in_alphabet = code == 0 ? nullptr : std::strchr(kAlphabet, c);
    const unsigned value = in_alphabet ? static_cast<unsigned>(in_alphabet - kAlphabet) : 0;

    if (c != '\r' && c != '\n') {
      const std::string first = Decode(std::string(1, c) + "AAA");
      ASSERT_EQ(3u, first.size()) << code;
      EXPECT_EQ(value << 2, static_cast<unsigned char>(first[0])) << code;
    }

    const std::string last = Decode(std::string("AAA") + c);
    if (c == '=') {
      EXPECT_EQ(std::string(2, '\0'), last);
    } else {
      ASSERT_EQ(3u, last.size()) << code;
      EXPECT_EQ(value, static_cast<unsigned char>(last[2])) << code;
    }
  }
}

// Inputs of every length up to two groups, cut from a text whose bytes would
// all be out of range, so that a decoder that reads a full group regardless
// of the length, or indexes by the raw char, is caught by the sanitizers.
TEST(Base64DecodeTest, ShortTextsNeverReadPastTheirEnd) {
  const std::string hostile = "\xff\x80\xfe{\xc0\x90\x7f\xee";
  for (size_t length = 0; length <= hostile.size(); ++length) {
    int counter = 0;
    const std::string bytes = DecodeExact(hostile.substr(0, length), &counter);
    EXPECT_EQ(std::string(bytes.size(), '\0'), bytes) << length;
    EXPECT_EQ(static_cast<int>(bytes.size()), counter);
    // One byte for a group of one or two characters, three for a full group.
    const size_t groups = (length + 3) / 4;
    const size_t tail = length % 4;
    const size_t last_group = tail == 0 ? 3 : tail == 3 ? 2 : 1;
    const size_t expected = length == 0 ? 0 : (groups - 1) * 3 + last_group;
    EXPECT_EQ(expected, bytes.size()) << length;
  }
}

}  // namespace
