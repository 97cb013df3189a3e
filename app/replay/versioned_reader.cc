/*
 * Reads the versioned serialisation through a cursor whose methods move position_ forward only
 * when they succeed. Every failure goes through Fail, which sets failed_ so that each later read
 * returns false at once. DecodeVarint decodes varints with the sign held in the low bit. SkipValue
 * recurses over containers. It reads their counts through ReadArrayCount and ReadStructCount,
 * which reject a count the remaining bytes cannot hold before any loop starts.
 */
#include "app/replay/versioned_reader.h"

namespace replay_format {

// Example: the single byte 05 gives raw 5, so the magnitude is 2 and the sign bit is set, giving
// -2, with `*used` set to 1.
bool DecodeVarint(const uint8_t* data, size_t size, int64_t* value, size_t* used) {
  uint64_t raw = 0;
  for (size_t i = 0; i < size && i < 10; ++i) {
    // The tenth group has room for one bit only; the rest of it is dropped.
    raw |= static_cast<uint64_t>(data[i] & 0x7F) << (7 * i);
    if ((data[i] & 0x80) == 0) {
      // The sign bit is shifted out before the magnitude is taken, so the largest magnitude,
      // 2^63-1, negates without overflow.
      const int64_t magnitude = static_cast<int64_t>(raw >> 1);
      *value = (raw & 1) ? -magnitude : magnitude;
      *used = i + 1;
      return true;
    }
  }
  // Running out of bytes, or ten bytes that all have bit 7 set, leaves `*value` and `*used`
  // unchanged.
  return false;
}

bool VersionedReader::Fail() {
  failed_ = true;
  return false;
}

bool VersionedReader::ReadByte(uint8_t* value) {
  if (failed_ || position_ >= size_) return Fail();
  *value = data_[position_++];
  return true;
}

bool VersionedReader::ReadDword(uint32_t* value) {
  // position_ never goes past size_, so the subtraction cannot wrap.
  if (failed_ || size_ - position_ < 4) return Fail();
  const uint8_t* p = data_ + position_;
  *value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  position_ += 4;
  return true;
}

bool VersionedReader::ReadVarint(int64_t* value) {
  size_t used = 0;
  if (failed_ || position_ >= size_ ||
      !DecodeVarint(data_ + position_, size_ - position_, value, &used))
    return Fail();
  position_ += used;
  return true;
}

bool VersionedReader::ReadBlob(std::string_view* bytes) {
  int64_t length = 0;
  if (!ReadVarint(&length)) return false;
  // Negative lengths are excluded first, so the unsigned comparison with the bytes left is exact.
  if (length < 0 || length > kMaxBlobLength || static_cast<uint64_t>(length) > size_ - position_) {
    return Fail();
  }
  *bytes = std::string_view(reinterpret_cast<const char*>(data_ + position_),
                            static_cast<size_t>(length));
  position_ += static_cast<size_t>(length);
  return true;
}

bool VersionedReader::ReadArrayCount(uint32_t* count) {
  int64_t raw = 0;
  if (!ReadVarint(&raw)) return false;
  // Example: a raw value of 0x100000005 keeps its low word, giving 5 elements. A raw value of -1
  // keeps 0xFFFFFFFF, which reads as -1 and so gives 0 elements.
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(raw));
  *count = low > 0 ? static_cast<uint32_t>(low) : 0;
  // Every element takes at least its type byte.
  if (*count > size_ - position_) return Fail();
  return true;
}

bool VersionedReader::ReadStructCount(uint64_t* count) {
  int64_t raw = 0;
  if (!ReadVarint(&raw)) return false;
  *count = raw > 0 ? static_cast<uint64_t>(raw) : 0;
  // Every field takes at least a tag and a type byte.
  if (*count > (size_ - position_) / 2) return Fail();
  return true;
}

bool VersionedReader::SkipValue(uint8_t type, int depth) {
  if (failed_) return false;
  // Depth is checked as each value is entered, so a chain of nested containers fails once it goes
  // past kMaxNesting.
  if (depth > kMaxNesting) return Fail();
  switch (type) {
    case kArray: {
      uint32_t count = 0;
      if (!ReadArrayCount(&count)) return false;
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t element_type = 0;
        if (!ReadByte(&element_type) || !SkipValue(element_type, depth + 1)) return false;
      }
      return true;
    }
    case kBlob: {
      std::string_view bytes;
      return ReadBlob(&bytes);
    }
    case kOptional: {
      uint8_t present = 0;
      if (!ReadByte(&present)) return false;
      if (present == 0) return true;
      uint8_t inner_type = 0;
      return ReadByte(&inner_type) && SkipValue(inner_type, depth + 1);
    }
    case kStruct: {
      uint64_t count = 0;
      if (!ReadStructCount(&count)) return false;
      for (uint64_t i = 0; i < count; ++i) {
        int64_t tag = 0;
        uint8_t field_type = 0;
        // Tags are read but not checked; only the field's value is stepped over.
        if (!ReadVarint(&tag) || !ReadByte(&field_type) || !SkipValue(field_type, depth + 1)) {
          return false;
        }
      }
      return true;
    }
    case kByte: {
      uint8_t value = 0;
      return ReadByte(&value);
    }
    case kDword: {
      uint32_t value = 0;
      return ReadDword(&value);
    }
    case kVint: {
      int64_t value = 0;
      return ReadVarint(&value);
    }
    default:
      // Type bytes not listed in ValueType, such as 1, 3 or 8, end the reading here.
      return Fail();
  }
}

}  // namespace replay_format
