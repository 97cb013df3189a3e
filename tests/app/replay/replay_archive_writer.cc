#include "tests/app/replay/replay_archive_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <StormLib.h>

namespace replay_fixture {

namespace {

// Debian's StormLib closes descriptor 0 whenever one of its opens fails
// (creating an archive tries an open first), whatever stands there: in a
// test binary that would be whatever a later test was handed as 0. What
// stood there is put back once the library is done.
class KeepDescriptorZero {
 public:
  KeepDescriptorZero() : saved_(fcntl(0, F_DUPFD_CLOEXEC, 3)) {}
  ~KeepDescriptorZero() {
    if (saved_ < 0) return;
    dup2(saved_, 0);
    close(saved_);
  }
  KeepDescriptorZero(const KeepDescriptorZero&) = delete;
  KeepDescriptorZero& operator=(const KeepDescriptorZero&) = delete;

 private:
  const int saved_;
};

std::string LittleEndian32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string BuildArchive(const Members& members) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("archive.mpq");
  const KeepDescriptorZero keep;
  HANDLE archive = nullptr;
  if (!SFileCreateArchive(path.c_str(), MPQ_CREATE_ARCHIVE_V2 | MPQ_CREATE_LISTFILE, 16,
                          &archive)) {
    ADD_FAILURE() << "SFileCreateArchive failed: " << GetLastError();
    return std::string();
  }
  for (const auto& member : members) {
    HANDLE file = nullptr;
    const DWORD size = static_cast<DWORD>(member.second.size());
    EXPECT_TRUE(
        SFileCreateFile(archive, member.first.c_str(), 0, size, 0, MPQ_FILE_COMPRESS, &file))
        << member.first;
    if (size > 0) {
      EXPECT_TRUE(SFileWriteFile(file, member.second.data(), size, MPQ_COMPRESSION_ZLIB))
          << member.first;
    }
    EXPECT_TRUE(SFileFinishFile(file)) << member.first;
  }
  EXPECT_TRUE(SFileCloseArchive(archive));
  return testing_support::ReadFile(path);
}

}  // namespace

Members StandardMembers(const std::string& details) {
  return {
      {"replay.details", details},
      {"replay.server.battlelobby", std::string("lobby data Player0#1234 Player5#987\0", 36)},
      {"replay.initData", "init data"},
      {"replay.resumable.events", "events"},
  };
}

void WriteReplayArchive(const std::string& path, const std::string& user_header,
                        const Members& members) {
  // The archive's own offsets count from its header, so a user-data block
  // can go in front of it as the game puts one there.
  const uint32_t archive_offset = 0x400;
  ASSERT_LE(16 + user_header.size(), archive_offset);
  std::string block = "MPQ\x1b" + LittleEndian32(0x200) + LittleEndian32(archive_offset) +
                      LittleEndian32(static_cast<uint32_t>(user_header.size())) + user_header;
  block.resize(archive_offset, '\0');
  testing_support::WriteFile(path, block + BuildArchive(members));
}

void WritePlainArchive(const std::string& path, const Members& members) {
  testing_support::WriteFile(path, BuildArchive(members));
}

std::string ReadArchiveMember(const std::string& path, const std::string& name) {
  const KeepDescriptorZero keep;
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) {
    ADD_FAILURE() << "cannot open " << path;
    return std::string();
  }
  std::string bytes;
  HANDLE file = nullptr;
  if (SFileOpenFileEx(archive, name.c_str(), SFILE_OPEN_FROM_MPQ, &file)) {
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      const bool ok = SFileReadFile(file, buffer, sizeof(buffer), &read, nullptr);
      bytes.append(buffer, read);
      if (!ok || read == 0) break;
    }
    SFileCloseFile(file);
  } else {
    ADD_FAILURE() << "no member " << name << " in " << path;
  }
  SFileCloseArchive(archive);
  return bytes;
}

}  // namespace replay_fixture
