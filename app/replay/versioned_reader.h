// A cursor over the game's versioned serialisation, in which every value is a
// type byte followed by its encoding. Every read is bounds-checked and the
// first failure sticks: once the data is exhausted or found malformed, every
// further read fails at once, so that no loop over a stored count can keep
// going on data that is not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace replay_format {

// The type bytes of the serialisation that are read; any other type byte
// makes the data unreadable from that point on.
enum ValueType : uint8_t {
  kArray = 0,     // varint count, then the elements, each with its type byte
  kBlob = 2,      // varint length, then the bytes
  kOptional = 4,  // flag byte: 0 absent, else the inner type byte and value
  kStruct = 5,    // varint count, then per field a varint tag, type byte, value
  kByte = 6,      // one byte
  kDword = 7,     // four bytes, little-endian
  kVint = 9,      // one varint
};

// Containers nest far less deeply than this in any replay; more is treated
// as malformed so that hostile data cannot exhaust the stack.
constexpr int kMaxNesting = 32;

// Blobs are texts and digests of a few dozen bytes; the limit keeps one
// corrupt length from claiming a large allocation.
constexpr int64_t kMaxBlobLength = 4096000 - 1;

// Decodes a varint: 7-bit groups, low group first, bit 7 set while more
// follow; bit 0 of the assembled number is the sign, the rest the magnitude
// (so 02 is 1, 03 is -1, 80 01 is 64). At most ten bytes are read; more, or
// running out of bytes, fails. `*used` gets the number of bytes taken.
bool DecodeVarint(const uint8_t* data, size_t size, int64_t* value, size_t* used);

class VersionedReader {
 public:
  VersionedReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  bool failed() const { return failed_; }
  size_t position() const { return position_; }
  size_t remaining() const { return failed_ ? 0 : size_ - position_; }

  bool ReadByte(uint8_t* value);
  bool ReadDword(uint32_t* value);
  bool ReadVarint(int64_t* value);
  // A blob's length and bytes; a negative length or one above
  // kMaxBlobLength fails.
  bool ReadBlob(std::string_view* bytes);
  // Element count of an array: the varint's low 32 bits, signed, with 0 or
  // less meaning none. Fails when the data cannot hold that many elements.
  bool ReadArrayCount(uint32_t* count);
  // Field count of a struct: the whole varint, 0 or less meaning none.
  // Fails when the data cannot hold that many fields.
  bool ReadStructCount(uint64_t* count);
  // Steps over one whole value of the given type; `depth` is the nesting
  // of the value's container.
  bool SkipValue(uint8_t type, int depth);

  // Marks the data unreadable; always false.
  bool Fail();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace replay_format
