#include "web/pak/resource_pak_writer.h"

#include <zip.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "foundation/text_encoding.h"
#include "foundation/zelvo/ascii_chars.h"
#include "foundation/zelvo/md5.h"
#include "platform/base/file_util.h"
#include "platform/base/hex_digit.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/traditional_pkware_cipher.h"

namespace {

// 1980-01-01 00:00:00, the first moment a zip time stamp can hold, given
// in the archive's own date and time fields so that the build machine's
// time zone plays no part.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

constexpr size_t kMaxNameLength = 0xffff;

// A member ready for the archive: compressed and encrypted here, so that
// libzip copies the bytes as they are. (libzip's own encryption draws the
// header from a random source, and the same pages would never give the
// same bundle twice.)
struct PreparedMember {
  std::string name;
  std::string payload;
  zip_stat_t stat;
  size_t read_offset = 0;
};

bool Deflate(const std::string& data, std::string* out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return false;
  }
  out->resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out->data());
  stream.avail_out = static_cast<uInt>(out->size());
  const int result = deflate(&stream, Z_FINISH);
  out->resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// Eleven bytes that vary the key stream from member to member and stay the
// same for the same member.
std::array<uint8_t, kPkwareHeaderSize - 1> SaltFor(const PakMember& member) {
  const std::string seed =
      member.name + '\0' + zelvo::GetBufferMd5(member.data.data(), member.data.size());
  const std::string digest = zelvo::GetBufferMd5(seed.data(), seed.size());
  std::array<uint8_t, kPkwareHeaderSize - 1> salt{};
  for (size_t i = 0; i < salt.size() && 2 * i + 1 < digest.size(); ++i) {
    // The digest is lower-case hexadecimal.
    salt[i] = static_cast<uint8_t>(base::HexDigitToInt(digest[2 * i]) << 4 |
                                   base::HexDigitToInt(digest[2 * i + 1]));
  }
  return salt;
}

bool Prepare(const PakMember& member, const std::string& password, PreparedMember* prepared,
             std::string* error) {
  std::string compressed;
  if (!Deflate(member.data, &compressed)) {
    *error = "cannot compress " + member.name;
    return false;
  }
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(member.data.data()),
                                  static_cast<uInt>(member.data.size())));
  prepared->name = member.name;
  prepared->payload = EncryptTraditionalPkware(password, SaltFor(member), crc, compressed);
  zip_stat_init(&prepared->stat);
  prepared->stat.valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                         ZIP_STAT_ENCRYPTION_METHOD;
  prepared->stat.size = member.data.size();
  prepared->stat.comp_size = prepared->payload.size();
  prepared->stat.crc = crc;
  prepared->stat.comp_method = ZIP_CM_DEFLATE;
  prepared->stat.encryption_method = ZIP_EM_TRAD_PKWARE;
  return true;
}

// libzip's source protocol over a prepared member: compressed, encrypted
// bytes whose stat says so.
zip_int64_t ServePrepared(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  PreparedMember* member = static_cast<PreparedMember*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      member->read_offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const size_t left = member->payload.size() - member->read_offset;
      const size_t count = length < left ? static_cast<size_t>(length) : left;
      std::memcpy(data, member->payload.data() + member->read_offset, count);
      member->read_offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT:
      if (length < sizeof(zip_stat_t)) return -1;
      std::memcpy(data, &member->stat, sizeof(zip_stat_t));
      return sizeof(zip_stat_t);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(nullptr, data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

bool CheckNames(const std::vector<PakMember>& members, std::string* error) {
  std::map<std::string, std::string> by_folded_name;
  for (const PakMember& member : members) {
    if (member.name.empty()) {
      *error = "a member has an empty name";
      return false;
    }
    if (member.name.find('\0') != std::string::npos) {
      *error = "name holds a zero byte: " + std::string(member.name.c_str());
      return false;
    }
    if (member.name.size() > kMaxNameLength) {
      *error = "name too long: " + member.name.substr(0, 64) + "...";
      return false;
    }
    if (Utf16ToUtf8(Utf8ToUtf16(member.name)) != member.name) {
      *error = "name is not UTF-8: " + member.name;
      return false;
    }
    if (member.data.size() > kMaxResourcePakMemberSize) {
      *error = "larger than the bundle allows: " + member.name;
      return false;
    }
    std::string folded = member.name;
    zelvo::ascii::FoldToLower(folded);
    auto inserted = by_folded_name.emplace(folded, member.name);
    if (!inserted.second) {
      *error = "names differ only in letter case (or repeat): " + inserted.first->second + ", " +
               member.name;
      return false;
    }
  }
  return true;
}

// The end-of-central-directory record alone; libzip writes no file for an
// archive without members.
bool WriteEmptyArchive(const std::string& output_path, std::string* error) {
  static const char kEmptyZip[22] = {'P', 'K', 5, 6};
  if (!base::WriteFileAtomically(output_path, std::string(kEmptyZip, sizeof(kEmptyZip)))) {
    *error = "cannot write " + output_path;
    return false;
  }
  return true;
}

struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

bool WriteResourcePak(const std::string& output_path, const std::vector<PakMember>& members,
                      const std::string& password, std::string* error) {
  if (!CheckNames(members, error)) return false;
  if (members.empty()) return WriteEmptyArchive(output_path, error);

  // Prepared before the archive is opened, and kept alive until it is
  // closed: libzip reads the sources only then.
  std::vector<std::unique_ptr<PreparedMember>> prepared;
  for (const PakMember& member : members) {
    prepared.push_back(std::make_unique<PreparedMember>());
    if (!Prepare(member, password, prepared.back().get(), error)) return false;
  }

  int open_error = 0;
  std::unique_ptr<zip_t, ArchiveDiscarder> archive(
      zip_open(output_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error));
  if (!archive) {
    zip_error_t details;
    zip_error_init_with_code(&details, open_error);
    *error = "cannot create " + output_path + ": " + zip_error_strerror(&details);
    zip_error_fini(&details);
    return false;
  }
  for (const auto& member : prepared) {
    zip_source_t* source = zip_source_function(archive.get(), ServePrepared, member.get());
    if (!source) {
      *error = std::string("cannot add ") + member->name + ": " + zip_strerror(archive.get());
      return false;
    }
    const zip_int64_t index =
        zip_file_add(archive.get(), member->name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      *error = std::string("cannot add ") + member->name + ": " + zip_strerror(archive.get());
      return false;
    }
    const zip_uint64_t at = static_cast<zip_uint64_t>(index);
    // The encryption method without a password: the data is encrypted
    // already and is to be copied, not encrypted again.
    if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_dostime(archive.get(), at, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_encryption(archive.get(), at, ZIP_EM_TRAD_PKWARE, nullptr) != 0) {
      *error = std::string("cannot set up ") + member->name + ": " + zip_strerror(archive.get());
      return false;
    }
  }
  if (zip_close(archive.get()) != 0) {
    *error = "cannot write " + output_path + ": " + zip_strerror(archive.get());
    return false;
  }
  archive.release();
  return true;
}
