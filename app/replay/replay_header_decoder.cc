#include "app/replay/replay_header_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/replay/versioned_reader.h"

namespace {

using replay_format::VersionedReader;

constexpr uint8_t kUserDataBlock = 0x1B;

uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Visits the leaves of the header in order, counting them.
class HeaderWalker {
 public:
  HeaderWalker(const uint8_t* bytes, size_t size, ReplayInfo* info)
      : reader_(bytes, size), info_(info) {}

  void Run() {
    uint8_t type = 0;
    if (reader_.ReadByte(&type)) Walk(type, 0);
  }

 private:
  bool Walk(uint8_t type, int depth) {
    using namespace replay_format;
    if (depth > kMaxNesting) return reader_.Fail();
    switch (type) {
      case kBlob: {
        std::string_view bytes;
        if (!reader_.ReadBlob(&bytes)) return false;
        ++leaf_;
        return true;
      }
      case kByte: {
        uint8_t value = 0;
        if (!reader_.ReadByte(&value)) return false;
        ++leaf_;
        return true;
      }
      case kDword: {
        uint32_t value = 0;
        if (!reader_.ReadDword(&value)) return false;
        ++leaf_;
        return true;
      }
      case kVint: {
        int64_t value = 0;
        if (!reader_.ReadVarint(&value)) return false;
        Store(value);
        ++leaf_;
        return true;
      }
      case kOptional: {
        uint8_t present = 0;
        uint8_t inner_type = 0;
        if (!reader_.ReadByte(&present)) return false;
        if (present == 0) return true;
        if (!reader_.ReadByte(&inner_type)) return false;
        if (inner_type == kArray) return WalkArray(depth + 1);
        return Walk(inner_type, depth + 1);
      }
      case kStruct: {
        uint64_t count = 0;
        if (!reader_.ReadStructCount(&count)) return false;
        for (uint64_t i = 0; i < count; ++i) {
          int64_t tag = 0;
          uint8_t field_type = 0;
          if (!reader_.ReadVarint(&tag) || !reader_.ReadByte(&field_type) ||
              !Walk(field_type, depth + 1)) {
            return false;
          }
        }
        return true;
      }
      default:
        // The header never uses the other types, nor an array outside an
        // optional. Such a type byte is passed over and the walk goes on with
        // the bytes after it, so a stray byte costs the leaves it displaces
        // rather than the whole header. Every loop step still takes at least
        // one byte, so the walk stays bounded by the data.
        return true;
    }
  }

  bool WalkArray(int depth) {
    uint32_t count = 0;
    if (!reader_.ReadArrayCount(&count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t element_type = 0;
      if (!reader_.ReadByte(&element_type) || !Walk(element_type, depth + 1)) return false;
    }
    return true;
  }

  void Store(int64_t value) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
    switch (leaf_) {
      case 2:
        info_->major = low;
        break;
      case 3:
        info_->minor = low;
        break;
      case 4:
        info_->revision = low;
        break;
      case 5:
        info_->build = low;
        break;
      case 8:
        info_->elapsed_loops = low;
        break;
      default:
        break;
    }
  }

  VersionedReader reader_;
  ReplayInfo* info_;
  int leaf_ = 0;
};

}  // namespace

void ReadMpqUserData(FILE* file, MpqUserData* data) {
  *data = MpqUserData();
  uint8_t start[4];
  if (fread(start, 1, sizeof(start), file) != sizeof(start)) return;
  // start[0..2] is the "MPQ" signature, which the archive library checks. A
  // plain archive header (0x1A) means there is no user data, like any other
  // block type but 0x1B.
  if (start[3] != kUserDataBlock) return;

  uint8_t fields[12];
  if (fread(fields, 1, sizeof(fields), file) != sizeof(fields)) return;
  data->present = true;
  data->size = LittleEndian32(fields);
  data->header_offset = LittleEndian32(fields + 4);
  data->header_size = LittleEndian32(fields + 8);
  // Longer headers are cut: the fields read from it lie in its first bytes.
  const size_t wanted = std::min<size_t>(data->header_size, MpqUserData::kHeaderCapacity);
  data->header_read = fread(data->header, 1, wanted, file);
}

void DecodeReplayHeader(const uint8_t* bytes, size_t size, ReplayInfo* info) {
  HeaderWalker(bytes, size, info).Run();
}

bool StartsAsReplay(const std::string& start) {
  if (start.empty()) return false;
  FILE* file = fmemopen(const_cast<char*>(start.data()), start.size(), "rb");
  if (file == nullptr) return false;
  MpqUserData data;
  ReadMpqUserData(file, &data);
  fclose(file);
  ReplayInfo info;
  if (data.present) DecodeReplayHeader(data.header, data.header_read, &info);
  return data.present && info.elapsed_loops != 0;
}

int ReadReplayHeader(const std::string& path, ReplayInfo* info) {
  // The open does not wait (a FIFO would wait for a writer), and only a
  // regular file is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kReplayHeaderCannotOpen;
  struct stat st;
  FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    close(fd);
    return kReplayHeaderCannotOpen;
  }
  MpqUserData data;
  ReadMpqUserData(file, &data);
  fclose(file);

  if (data.present) DecodeReplayHeader(data.header, data.header_read, info);
  if (!data.present || info->elapsed_loops == 0) return kReplayHeaderNoLoops;

  info->duration = info->elapsed_loops / 16;
  char text[100];
  snprintf(text, sizeof(text), "%d.%d.%d.%d", info->major, info->minor, info->revision,
           info->build);
  info->ver = text;
  return kReplayHeaderRead;
}
