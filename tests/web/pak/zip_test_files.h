// Zip archives for the page-bundle tests, written with libzip directly
// (stored or deflated, encrypted or not), and the byte offsets that a test
// needs to damage one member of an archive on purpose.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zip_test_files {

struct Entry {
  std::string name;
  std::string data;
  zip_int32_t method = ZIP_CM_STORE;
  const char* password = nullptr;  // null: not encrypted
};

// Writes the entries with libzip's own compression and encryption.
inline void WriteWithLibzip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << error;
  for (const Entry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(archive);
    const zip_uint64_t at = static_cast<zip_uint64_t>(index);
    ASSERT_EQ(0, zip_set_file_compression(archive, at, entry.method, 0));
    if (entry.password) {
      ASSERT_EQ(0, zip_file_set_encryption(archive, at, ZIP_EM_TRAD_PKWARE, entry.password));
    }
  }
  ASSERT_EQ(0, zip_close(archive)) << zip_strerror(archive);
}

inline uint32_t GetU16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

inline uint32_t GetU32(const std::string& bytes, size_t at) {
  return GetU16(bytes, at) | GetU16(bytes, at + 2) << 16;
}

inline void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Where one member sits in an archive without a comment or zip64 records.
struct Layout {
  size_t central_header = 0;  // its entry in the central directory
  size_t local_header = 0;
  size_t data = 0;  // first byte after the local header
  uint32_t compressed_size = 0;
};

inline std::optional<Layout> FindMember(const std::string& bytes, const std::string& name) {
  if (bytes.size() < 22) return std::nullopt;
  const size_t end_record = bytes.size() - 22;
  if (GetU32(bytes, end_record) != 0x06054b50) return std::nullopt;
  const uint32_t count = GetU16(bytes, end_record + 10);
  size_t at = GetU32(bytes, end_record + 16);
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 46 > bytes.size() || GetU32(bytes, at) != 0x02014b50) return std::nullopt;
    const uint32_t name_length = GetU16(bytes, at + 28);
    const uint32_t extra_length = GetU16(bytes, at + 30);
    const uint32_t comment_length = GetU16(bytes, at + 32);
    if (bytes.compare(at + 46, name_length, name) == 0 && name_length == name.size()) {
      Layout layout;
      layout.central_header = at;
      layout.local_header = GetU32(bytes, at + 42);
      layout.compressed_size = GetU32(bytes, at + 20);
      layout.data = layout.local_header + 30 + GetU16(bytes, layout.local_header + 26) +
                    GetU16(bytes, layout.local_header + 28);
      return layout;
    }
    at += 46 + name_length + extra_length + comment_length;
  }
  return std::nullopt;
}

// Declares `size` as the member's uncompressed size, in both headers.
inline void SetDeclaredSize(std::string& bytes, const Layout& layout, uint32_t size) {
  PutU32(bytes, layout.central_header + 24, size);
  PutU32(bytes, layout.local_header + 22, size);
}

// Declares `size` as the member's compressed size, in both headers.
inline void SetCompressedSize(std::string& bytes, const Layout& layout, uint32_t size) {
  PutU32(bytes, layout.central_header + 20, size);
  PutU32(bytes, layout.local_header + 18, size);
}

}  // namespace zip_test_files
