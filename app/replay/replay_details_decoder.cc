/*
 * Decodes the replay's details member, a tree of typed values read through VersionedReader, into a
 * ReplayInfo. Run checks that the top value is a struct and hands each of its fields to
 * DecodeDetailsField, which sends the player list, each player, its toon and its color through
 * ForEachField with a visitor for each struct. Every leaf is read into a Leaf first and stored
 * only when its type is the expected one, so a value of another kind leaves its field as it was.
 * The nesting depth is carried down every call and checked against kMaxNesting.
 */
#include "app/replay/replay_details_decoder.h"

#include <cstdint>
#include <string_view>

#include "app/replay/versioned_reader.h"

namespace {

using namespace replay_format;

// Fields of the details struct.
enum DetailsTag : int64_t {
  kPlayerListTag = 0,
  kTitleTag = 1,
  kDifficultyTag = 2,
  kThumbnailTag = 3,
  kIsBlizzardMapTag = 4,
  kTimeUtcTag = 5,
  kTimeLocalOffsetTag = 6,
};

// Fields of one player's struct.
enum PlayerTag : int64_t {
  kNameTag = 0,
  kToonTag = 1,
  kRaceTag = 2,
  kColorTag = 3,
  kControlTag = 4,
  kTeamIdTag = 5,
  kHandicapTag = 6,
  kObserveTag = 7,
  kResultTag = 8,
  kWorkingSetSlotTag = 9,
  kHeroTag = 10,
};

// Fields of the player's account ("toon") struct; tag 3, a name, is not used.
enum ToonTag : int64_t {
  kRegionTag = 0,
  kProgramIdTag = 1,
  kRealmTag = 2,
  kToonIdTag = 4,
};

// The thumbnail struct holds the image's file name under this tag.
constexpr int64_t kThumbnailFileTag = 0;

// A value read where a single number or text is expected.
struct Leaf {
  // kNone stays when an optional is absent or the value was a container that ReadLeaf stepped
  // over; no Store function writes from such a leaf.
  static constexpr uint8_t kNone = 0xFF;  // absent, or a container
  uint8_t type = kNone;
  int64_t number = 0;
  std::string_view bytes;
};

// Keeps the low 32 bits through the unsigned cast: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

void StoreText(const Leaf& leaf, size_t width, std::string* field) {
  if (leaf.type != kBlob) return;
  // Cuts the blob at its first NUL; with none, find gives npos and the whole blob is kept, so
  // "Map\0xy" stores "Map".
  std::string_view text = leaf.bytes.substr(0, leaf.bytes.find('\0'));
  *field = FitReplayText(std::string(text), width);
}

void StoreVint32(const Leaf& leaf, int32_t* field) {
  if (leaf.type == kVint) *field = Low32(leaf.number);
}

void StoreVint64(const Leaf& leaf, int64_t* field) {
  if (leaf.type == kVint) *field = leaf.number;
}

// A byte or a dword; a dword's four bytes read as a little-endian number.
void StoreFixed(const Leaf& leaf, int32_t* field) {
  if (leaf.type == kByte || leaf.type == kDword) *field = Low32(leaf.number);
}

class DetailsDecoder {
 public:
  DetailsDecoder(const void* data, size_t size, ReplayInfo* info)
      : reader_(data, size), info_(info) {}

  bool Run() {
    uint8_t type = 0;
    if (!reader_.ReadByte(&type)) return false;
    // A top value other than a struct fails the whole decode, unlike nested values of the wrong
    // kind, which are stepped over.
    if (type != kStruct) return reader_.Fail();
    ForEachField(type, 0, [this](int64_t tag, uint8_t field_type, int depth) {
      return DecodeDetailsField(tag, field_type, depth);
    });
    // ForEachField's own result is not used; the decode counts as whole when the reader has
    // recorded no failure.
    return !reader_.failed();
  }

 private:
  // Reads a value where a leaf is expected, looking through optionals. A
  // container is stepped over and leaves the leaf empty.
  bool ReadLeaf(uint8_t type, int depth, Leaf* leaf) {
    if (depth > kMaxNesting) return reader_.Fail();
    switch (type) {
      case kOptional: {
        uint8_t present = 0;
        uint8_t inner_type = 0;
        if (!reader_.ReadByte(&present)) return false;
        // An absent optional succeeds with the leaf still of type kNone, so the field keeps its
        // earlier value.
        if (present == 0) return true;
        return reader_.ReadByte(&inner_type) && ReadLeaf(inner_type, depth + 1, leaf);
      }
      case kBlob:
        if (!reader_.ReadBlob(&leaf->bytes)) return false;
        break;
      case kByte: {
        uint8_t value = 0;
        if (!reader_.ReadByte(&value)) return false;
        leaf->number = value;
        break;
      }
      case kDword: {
        uint32_t value = 0;
        if (!reader_.ReadDword(&value)) return false;
        leaf->number = value;
        break;
      }
      case kVint:
        if (!reader_.ReadVarint(&leaf->number)) return false;
        break;
      default:
        // Any other type goes to SkipValue to be read past, so the next field starts at the right
        // byte; the leaf keeps type kNone.
        return reader_.SkipValue(type, depth);
    }
    leaf->type = type;
    return true;
  }

  // Unwraps optionals around a value; false when absent or unreadable.
  bool Unwrap(uint8_t* type, int* depth) {
    while (*type == kOptional) {
      uint8_t present = 0;
      // An absent value returns false without failing the reader, so callers check failed() to
      // tell absence from a read error.
      if (!reader_.ReadByte(&present) || present == 0) return false;
      if (++*depth > kMaxNesting) return reader_.Fail();
      if (!reader_.ReadByte(type)) return false;
    }
    return true;
  }

  // Calls visit(tag, type, depth) for each field of a struct, which must
  // consume the field's value. A value that is not a struct is stepped over.
  template <typename Visit>
  bool ForEachField(uint8_t type, int depth, Visit visit) {
    // An absent struct is not an error: this returns true unless the reader failed while
    // unwrapping.
    if (!Unwrap(&type, &depth)) return !reader_.failed();
    if (type != kStruct) return reader_.SkipValue(type, depth);
    uint64_t count = 0;
    if (!reader_.ReadStructCount(&count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      int64_t tag = 0;
      uint8_t field_type = 0;
      // Each field is a varint tag, a type byte, then the value, which visit must consume wholly
      // or the next tag would be read from inside it.
      if (!reader_.ReadVarint(&tag) || !reader_.ReadByte(&field_type) ||
          !visit(tag, field_type, depth + 1)) {
        return false;
      }
    }
    return true;
  }

  bool DecodeDetailsField(int64_t tag, uint8_t type, int depth) {
    Leaf leaf;
    // The first switch only reads the value, or hands it on or skips it; the second stores it, so
    // every known leaf tag shares one ReadLeaf call.
    switch (tag) {
      case kPlayerListTag:
        return DecodePlayerList(type, depth);
      case kThumbnailTag:
        return ForEachField(type, depth, [this](int64_t inner_tag, uint8_t inner_type, int d) {
          Leaf file;
          if (!ReadLeaf(inner_type, d, &file)) return false;
          if (inner_tag == kThumbnailFileTag) StoreText(file, kThumbnailWidth, &info_->thumbnail);
          return true;
        });
      case kTitleTag:
      case kDifficultyTag:
      case kIsBlizzardMapTag:
      case kTimeUtcTag:
      case kTimeLocalOffsetTag:
        if (!ReadLeaf(type, depth, &leaf)) return false;
        break;
      default:
        // Unknown tags are skipped whole so that later fields still line up.
        return reader_.SkipValue(type, depth);
    }
    switch (tag) {
      case kTitleTag:
        StoreText(leaf, kMapNameWidth, &info_->mapName);
        break;
      case kDifficultyTag:
        StoreText(leaf, kDifficultyWidth, &info_->difficulty);
        break;
      case kIsBlizzardMapTag:
        StoreFixed(leaf, &info_->blizzard_map);
        break;
      case kTimeUtcTag:
        StoreVint64(leaf, &info_->file_time);
        break;
      case kTimeLocalOffsetTag:
        StoreVint64(leaf, &info_->timezone);
        break;
      default:
        break;
    }
    return true;
  }

  bool DecodePlayerList(uint8_t type, int depth) {
    if (!Unwrap(&type, &depth)) return !reader_.failed();
    if (type != kArray) return reader_.SkipValue(type, depth);
    uint32_t count = 0;
    if (!reader_.ReadArrayCount(&count)) return false;
    for (uint32_t slot = 0; slot < count; ++slot) {
      uint8_t element_type = 0;
      // The element's type byte is read for every slot, skipped ones included, because SkipValue
      // needs it to know how far to read.
      if (!reader_.ReadByte(&element_type)) return false;
      // Slots beyond the record's ten are read past.
      const bool ok = slot < kReplayPlayerSlots
                          ? DecodePlayer(element_type, depth + 1, &info_->players[slot])
                          : reader_.SkipValue(element_type, depth + 1);
      if (!ok) return false;
    }
    return true;
  }

  bool DecodePlayer(uint8_t type, int depth, ReplayPlayer* player) {
    return ForEachField(type, depth, [this, player](int64_t tag, uint8_t field_type, int d) {
      // Toon and color are structs of their own and go to their own visitors before any leaf read.
      if (tag == kToonTag) return DecodeToon(field_type, d, player);
      if (tag == kColorTag) return DecodeColor(field_type, d, player);
      Leaf leaf;
      if (!ReadLeaf(field_type, d, &leaf)) return false;
      switch (tag) {
        case kNameTag:
          StoreText(leaf, kPlayerNameWidth, &player->playerName);
          break;
        case kRaceTag:
          StoreText(leaf, kRaceWidth, &player->race);
          break;
        case kControlTag:
          StoreVint32(leaf, &player->control);
          break;
        case kTeamIdTag:
          StoreVint32(leaf, &player->team);
          break;
        case kHandicapTag:
          StoreVint32(leaf, &player->handicap);
          break;
        case kObserveTag:
          StoreVint32(leaf, &player->observe);
          break;
        case kResultTag:
          StoreVint32(leaf, &player->result);
          break;
        case kWorkingSetSlotTag:
          StoreVint32(leaf, &player->workingset);
          break;
        case kHeroTag:
          StoreText(leaf, kHeroNameWidth, &player->heroName);
          break;
        default:
          break;
      }
      return true;
    });
  }

  bool DecodeToon(uint8_t type, int depth, ReplayPlayer* player) {
    return ForEachField(type, depth, [this, player](int64_t tag, uint8_t field_type, int d) {
      Leaf leaf;
      // Every field's value is read, unused tag 3 included, so the reader stays aligned for the
      // next tag.
      if (!ReadLeaf(field_type, d, &leaf)) return false;
      switch (tag) {
        case kRegionTag:
          StoreVint32(leaf, &player->region);
          break;
        case kProgramIdTag:
          StoreFixed(leaf, &player->programID);
          break;
        case kRealmTag:
          StoreVint32(leaf, &player->subregion);
          break;
        case kToonIdTag:
          StoreVint32(leaf, &player->uid);
          break;
        default:
          break;
      }
      return true;
    });
  }

  bool DecodeColor(uint8_t type, int depth, ReplayPlayer* player) {
    int32_t* const channels[] = {&player->colorA, &player->colorR, &player->colorG,
                                 &player->colorB};
    return ForEachField(type, depth, [&](int64_t tag, uint8_t field_type, int d) {
      Leaf leaf;
      if (!ReadLeaf(field_type, d, &leaf)) return false;
      // Tags 0 to 3 map to alpha, red, green and blue in that order; other tags are read and
      // dropped, and the range check keeps the index inside the four entries.
      if (tag >= 0 && tag < 4) StoreVint32(leaf, channels[tag]);
      return true;
    });
  }

  VersionedReader reader_;
  ReplayInfo* info_;
};

}  // namespace

bool DecodeReplayDetails(const void* data, size_t size, ReplayInfo* info) {
  return DetailsDecoder(data, size, info).Run();
}
