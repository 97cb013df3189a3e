#include "web/pak/zip_member_reader.h"

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "foundation/zelvo/ascii_chars.h"
#include "platform/base/logging.h"

namespace {

struct ArchiveCloser {
  // Opened read-only: there is never anything to write back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
  void operator()(zip_file_t* member) const { zip_fclose(member); }
};

// Only ASCII letters fold: the C library's strcasecmp would follow the
// process locale, which GTK sets from the user's environment.
bool EqualIgnoringAsciiCase(const char* stored, const std::string& wanted) {
  if (std::strlen(stored) != wanted.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (zelvo::ascii::ToLower(stored[i]) != zelvo::ascii::ToLower(wanted[i])) return false;
  }
  return true;
}

std::optional<zip_uint64_t> FindMember(zip_t* archive, const std::string& name) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    const char* stored = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (stored && EqualIgnoringAsciiCase(stored, name)) return index;
  }
  return std::nullopt;
}

void NoteRefusal(const std::string& archive_path, const std::string& name, const char* why) {
  LOG(WARNING) << "Refused member \"" << name << "\" of " << archive_path << ": " << why;
}

// What a sound member of `size` bytes can take up in the archive: deflate's
// worst case, plus an encryption header and trailer.
uint64_t MaxPackedSize(uint64_t size) { return size + (size >> 10) + 1024; }

// Reads the member's data as stored, decrypted but still compressed, to its
// end. Nothing when a read fails or more data follows than declared.
std::optional<std::string> ReadPacked(zip_file_t* member, uint64_t packed_size) {
  std::string packed;
  try {
    packed.resize(static_cast<size_t>(packed_size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const zip_int64_t count = zip_fread(member, packed.data(), packed_size);
  if (count < 0) return std::nullopt;
  packed.resize(static_cast<size_t>(count));
  char past_end;
  if (zip_fread(member, &past_end, 1) != 0) return std::nullopt;
  return packed;
}

// Inflates `packed` into exactly `out->size()` bytes. The stream has to end
// with its end marker, right at the end of the output and of the input:
// libzip's own decompressor accepts a stream that simply stops, which would
// let damage to the stream's framing go unnoticed.
bool InflateExactly(const std::string& packed, std::string* out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out->data());
  stream.avail_out = static_cast<uInt>(out->size());
  const int result = inflate(&stream, Z_FINISH);
  const bool complete = result == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
  inflateEnd(&stream);
  return complete;
}

}  // namespace

std::optional<std::string> ReadZipMember(const std::string& archive_path, const std::string& name,
                                         const std::string& password, uint64_t max_size) {
  int open_error = 0;
  Archive archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &open_error));
  if (!archive) return std::nullopt;

  const std::optional<zip_uint64_t> index = FindMember(archive.get(), name);
  if (!index) return std::nullopt;

  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), *index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded) {
    return std::nullopt;
  }
  if (stat.size == 0) return std::nullopt;
  if (stat.size > max_size) {
    NoteRefusal(archive_path, name, "declared size above the limit");
    return std::nullopt;
  }
  if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
    NoteRefusal(archive_path, name, "neither stored nor deflated");
    return std::nullopt;
  }
  if (stat.comp_size > MaxPackedSize(stat.size)) {
    NoteRefusal(archive_path, name, "packed size out of proportion");
    return std::nullopt;
  }

  // libzip decrypts (and checks the password's check byte); decompressing
  // and checking the result are done here, so that nothing depends on how
  // far the library's own checks go.
  std::unique_ptr<zip_file_t, MemberCloser> member(
      zip_fopen_index_encrypted(archive.get(), *index, ZIP_FL_COMPRESSED, password.c_str()));
  if (!member) {
    NoteRefusal(archive_path, name, zip_strerror(archive.get()));
    return std::nullopt;
  }
  std::optional<std::string> packed = ReadPacked(member.get(), stat.comp_size);
  if (!packed) {
    NoteRefusal(archive_path, name, "data unreadable or longer than declared");
    return std::nullopt;
  }

  std::string data;
  if (stat.comp_method == ZIP_CM_STORE) {
    data = std::move(*packed);
    if (data.size() != stat.size) {
      NoteRefusal(archive_path, name, "data size differs from the declared size");
      return std::nullopt;
    }
  } else {
    try {
      data.resize(static_cast<size_t>(stat.size));
    } catch (const std::bad_alloc&) {
      NoteRefusal(archive_path, name, "out of memory");
      return std::nullopt;
    }
    if (!InflateExactly(*packed, &data)) {
      NoteRefusal(archive_path, name, "damaged compressed data");
      return std::nullopt;
    }
  }
  if (crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) !=
      stat.crc) {
    NoteRefusal(archive_path, name, "CRC mismatch");
    return std::nullopt;
  }
  return data;
}
