#include "replay_worker/replay_member_extractor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/replay/replay_worker_protocol.h"
#include "platform/base/file_util.h"
#include "platform/win/last_error.h"
// StormLib's port header defines Windows error names as macros with values
// of its own; it comes last so that they cannot reach the headers above.
// Below, ERROR_* names are StormLib's, and win:: is never used with them.
#include <StormLib.h>

namespace {

constexpr DWORD kCopyBufferSize = 65536;

// Windows codes for what StormLib reports on Linux: errno values, and
// numbers of its own from 1000 up.
constexpr uint32_t kWinFileNotFound = 2;
constexpr uint32_t kWinBadFormat = 11;
constexpr uint32_t kWinNoMoreFiles = 18;
constexpr uint32_t kWinHandleEof = 38;
constexpr uint32_t kWinCanNotComplete = 1003;
constexpr uint32_t kWinFileCorrupt = 1392;
constexpr uint32_t kWinGenFailure = 31;

// The Windows code for StormLib's last error. A failure must never read as
// success, so a failed call that left no error gives a general failure.
uint32_t StormFailure() {
  const DWORD error = ::GetLastError();
  switch (error) {
    case ERROR_SUCCESS:
      return kWinGenFailure;
    case ERROR_FILE_NOT_FOUND:
      return kWinFileNotFound;
    case ERROR_BAD_FORMAT:
      return kWinBadFormat;
    case ERROR_NO_MORE_FILES:
      return kWinNoMoreFiles;
    case ERROR_HANDLE_EOF:
      return kWinHandleEof;
    case ERROR_CAN_NOT_COMPLETE:
      return kWinCanNotComplete;
    case ERROR_FILE_CORRUPT:
      return kWinFileCorrupt;
    default:
      // StormLib's own codes (10000 up) all describe a damaged archive.
      if (error >= 10000) return kWinFileCorrupt;
      return win::ErrnoToWinError(static_cast<int>(error));
  }
}

uint32_t ErrnoFailure() {
  const uint32_t code = win::ErrnoToWinError(errno);
  return code != 0 ? code : kWinGenFailure;
}

// Copies an open member into a new file `name` in the open folder.
uint32_t CopyMember(HANDLE member, int folder, const char* name, std::vector<char>* buffer) {
  // A stale copy is removed rather than written through, since it could be
  // a link to somewhere else.
  if (unlinkat(folder, name, 0) != 0 && errno != ENOENT) return ErrnoFailure();
  const int out = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return ErrnoFailure();

  uint32_t outcome = 0;
  for (;;) {
    DWORD read = 0;
    const bool ok = SFileReadFile(member, buffer->data(), kCopyBufferSize, &read, nullptr);
    // A short read ends with "end of file" and still delivers its bytes.
    const uint32_t read_failure = ok || ::GetLastError() == ERROR_HANDLE_EOF ? 0 : StormFailure();
    if (read > 0 && !base::WriteAll(out, buffer->data(), read)) {
      outcome = ErrnoFailure();
      break;
    }
    if (read_failure != 0) {
      outcome = read_failure;
      break;
    }
    if (!ok || read == 0) break;
  }
  if (close(out) != 0 && outcome == 0) outcome = ErrnoFailure();
  return outcome;
}

}  // namespace

uint32_t ExtractReplayMembers(const std::string& archive_path, const std::string& folder,
                              ReplayMemberSet members, std::vector<std::string>* written) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(archive_path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) {
    return StormFailure();
  }
  uint32_t outcome = 0;
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) outcome = ErrnoFailure();

  std::vector<char> buffer(kCopyBufferSize);
  for (size_t i = 0; i < kReplayMemberCount && outcome == 0; ++i) {
    const char* name = kReplayMemberNames[i];
    if (!SFileHasFile(archive, name)) {
      outcome = StormFailure();
      break;
    }
    if ((members & (1u << i)) == 0) continue;
    HANDLE member = nullptr;
    if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &member)) {
      outcome = StormFailure();
      break;
    }
    written->push_back(base::JoinPath(folder, name));
    outcome = CopyMember(member, folder_fd, name, &buffer);
    SFileCloseFile(member);
  }

  if (folder_fd >= 0) close(folder_fd);
  SFileCloseArchive(archive);
  return outcome;
}
