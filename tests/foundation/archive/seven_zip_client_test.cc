/*
 * Exercises C7zClient against the system archiver library by building archives with the 7z command
 * line or byte by byte, then extracting them with ExtractArchive or ExtractFile and packing with
 * CompressFiles. The fixture builds a small source tree in a temporary folder during SetUp. Pack
 * runs the command line inside that tree so that stored paths stay relative, and WriteArchive
 * drops hand-made bytes beside it. TarArchive and ZipArchive build tar and zip bytes for names the
 * command line would not store, such as paths with '..' or absolute paths. RecordingProgress
 * captures the callbacks an extraction makes, and ScopedUmask changes the process umask around
 * single extractions.
 */
#include "foundation/archive/seven_zip_client.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "tests/support/temp_dir.h"

// Declared here because unistd.h need not declare it; RunSevenZip copies it to build the child's
// environment.
extern char** environ;

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// SetUp will not run a test without this file, and the library tests pass it as a candidate that
// loads.
constexpr char kSystemLibrary[] = "/usr/lib/p7zip/7z.so";

// Runs the archiver's command line in `folder` (UTF-8 locale, so that names
// outside ASCII are stored as they are), with `stdin_path` as its input when
// given. Returns its exit status, or -1 when it could not be started.
int RunSevenZip(const std::vector<std::string>& args, const std::string& folder,
                const std::string& stdin_path = std::string()) {
  // argv[0] is the program name, so the caller's arguments start at index 1.
  std::vector<std::string> arguments = {"7z"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into `arguments`, which must stay alive and unchanged until posix_spawnp
  // has copied them.
  for (std::string& arg : arguments) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  // Drops every LC_ and LANG setting so that the single LC_ALL added below is the only locale the
  // child sees.
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "LC_", 3) != 0 && std::strncmp(*entry, "LANG=", 5) != 0)
      environment.push_back(*entry);
  }
  environment.push_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child changes folder, so the test process keeps its own current folder; this call is
  // a glibc extension.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Without a stdin path the child reads an empty input, so it can never wait on the terminal.
  posix_spawn_file_actions_addopen(
      &actions, 0, stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY, 0);
  // Output and errors are discarded, so callers learn only the exit status.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp searches PATH for 7z and returns an error number rather than setting errno.
  const int spawned = posix_spawnp(&pid, "7z", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A child killed by a signal has no exit status, so it is reported as -1, the same as a failed
  // start.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// ASSERT_EQ is allowed here because the function returns void; a failure ends only this helper,
// and the caller goes on.
void MakeFolder(const std::string& path) { ASSERT_EQ(0, mkdir(path.c_str(), 0777)) << path; }

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // lstat reports a link's own mode rather than its target's, which the link tests rely on.
  EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
  return st.st_mode;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  // This also uses lstat, so a link to a folder does not count as a folder here, and a missing
  // path gives false rather than a failure.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) { return base::PathExists(path); }

// Flips every byte of the first occurrence of `marker` in the file.
void DamageBytes(const std::string& path, const std::string& marker) {
  std::string bytes = ReadFile(path);
  // Only the first match is damaged, and the marker must appear in the raw bytes, which is why
  // callers store the data without compression.
  const std::string::size_type at = bytes.find(marker);
  ASSERT_NE(std::string::npos, at) << "stored data not found in " << path;
  // The bitwise complement changes every byte whatever its value, e.g. 'P' (0x50) becomes 0xAF, so
  // the damaged run can never equal the original.
  for (size_t i = 0; i < marker.size(); ++i) bytes[at + i] = static_cast<char>(~bytes[at + i]);
  WriteFile(path, bytes);
}

// ---- Archives written byte by byte, for names the archiver would not store.

std::string Octal(uint64_t value, size_t width) {
  // Produces width-1 octal digits, zero filled, which leaves room for the terminator in the
  // field's last byte; e.g. Octal(6, 12) is "00000000006", eleven characters.
  std::string digits(width - 1, '0');
  // Fills from the right and stops once the value is used up, so digits beyond width-1 are
  // dropped.
  for (size_t i = width - 1; i-- > 0 && value;) {
    digits[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  return digits;
}

// A ustar archive of regular files with the given names and contents.
std::string TarArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out;
  for (const auto& [name, data] : files) {
    // Every field not set below stays zero, including the name's unused bytes, which end the name.
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    // In the ustar layout the mode is at 100, the owner and group ids at 108 and 116, the size at
    // 124 and the modification time at 136, each written in octal.
    header.replace(100, 7, "0000644");
    header.replace(108, 7, "0000000");
    header.replace(116, 7, "0000000");
    header.replace(124, 11, Octal(data.size(), 12));
    header.replace(136, 11, Octal(1000000000, 12));
    // The checksum is computed with its own eight bytes counted as spaces, so they are set to
    // spaces first.
    header.replace(148, 8, "        ");
    // Type flag '0' marks a regular file.
    header[156] = '0';
    // The magic "ustar" with its NUL, followed by version "00", marks the POSIX format.
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // Six digits and a NUL fill bytes 148 to 154, and byte 155 keeps its space, which is the
    // layout tar itself writes.
    header.replace(148, 7, Octal(sum, 7) + std::string(1, '\0'));
    out += header;
    out += data;
    // Pads the data to the next 512-byte block: 6 bytes get 506 zeros, and 512 bytes get none
    // because of the outer modulo.
    out.append((512 - data.size() % 512) % 512, '\0');
  }
  // Two zero blocks end the archive.
  out.append(1024, '\0');
  return out;
}

// Computes the standard reflected CRC-32 that zip stores, one bit at a time.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Zip fields are little endian, so the low byte goes first.
void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A zip archive of stored (uncompressed) files with the given names.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  // `out` takes the local headers and data in order, while `central` collects the matching
  // directory entries, which are appended once all files are written.
  std::string out, central;
  for (const auto& [name, data] : files) {
    // Kept so that the central entry can point back at this local header; the offset is 32 bits,
    // which these small archives never exceed.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(data);
    const uint32_t size = static_cast<uint32_t>(data.size());
    // Local file header signature, followed by the version needed (20).
    Put32(&out, 0x04034b50);
    Put16(&out, 20);
    Put16(&out, 0);     // flags
    Put16(&out, 0);     // stored
    Put16(&out, 0);     // time
    Put16(&out, 0x21);  // date: 1980-01-01
    Put32(&out, crc);
    // With method 0 the compressed and uncompressed sizes are the same.
    Put32(&out, size);
    Put32(&out, size);
    Put16(&out, static_cast<uint32_t>(name.size()));
    // No extra field, so the data follows the name directly.
    Put16(&out, 0);
    out += name;
    out += data;

    // The central directory entry repeats the crc, sizes and name of the local header, and adds
    // the version made by, comment length, disk number and attributes.
    Put32(&central, 0x02014b50);
    Put16(&central, 20);
    Put16(&central, 20);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0x21);
    Put32(&central, crc);
    Put32(&central, size);
    Put32(&central, size);
    Put16(&central, static_cast<uint32_t>(name.size()));
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    // External attributes are zero, so no Unix mode is stored for the item.
    Put32(&central, 0);
    // Points at this file's local header.
    Put32(&central, offset);
    central += name;
  }
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  out += central;
  // End of central directory record: both disk numbers are zero, then come the entry counts, the
  // directory's size and offset, and an empty comment.
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint32_t>(files.size()));
  Put16(&out, static_cast<uint32_t>(files.size()));
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, central_offset);
  Put16(&out, 0);
  return out;
}

// Records what an extraction reports.
class RecordingProgress : public IExtractProgress {
 public:
  // Counts the calls so that tests can check SetTotal ran at least once; only the last total is
  // kept.
  void SetTotal(uint64_t total) override {
    total_ = total;
    ++total_calls_;
  }
  // Keeps only the latest value.
  void SetCompleted(uint64_t completed) override { completed_ = completed; }
  // Records every path in call order, so duplicates stay visible.
  void SetCurrentFile(const std::string& disk_path) override { files_.push_back(disk_path); }

  uint64_t total_ = 0;
  int total_calls_ = 0;
  uint64_t completed_ = 0;
  std::vector<std::string> files_;
};

// A source tree, archives packed from it, and an output folder.
class SevenZipClientTest : public ::testing::Test {
 protected:
  // Stops the test when the library is absent, rather than letting each case fail later. The tree
  // holds two six-byte files, an empty file and an empty folder, and the progress test's total of
  // 12 comes from these sizes.
  void SetUp() override {
    ASSERT_TRUE(Exists(kSystemLibrary)) << "the archiver package (p7zip-full) is not installed";
    source_ = dir_.Child("source");
    // `out_` is only named here: tests that need it to exist make it themselves, and others check
    // that extraction creates it.
    out_ = dir_.Child("out");
    MakeFolder(source_);
    MakeFolder(source_ + "/sub");
    MakeFolder(source_ + "/empty");
    WriteFile(source_ + "/a.txt", "alpha\n");
    WriteFile(source_ + "/sub/b.txt", "bravo\n");
    WriteFile(source_ + "/sub/zero.txt", "");
  }

  // Packs `items` (relative to the source folder) into a new archive.
  std::string Pack(const std::string& archive_name, const std::string& type,
                   std::vector<std::string> items, const std::vector<std::string>& switches = {}) {
    const std::string archive = dir_.Child(archive_name);
    // -bd turns off the progress indicator and -y answers yes to prompts, so the command never
    // waits for input.
    std::vector<std::string> args = {"a", "-t" + type, "-bd", "-y"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(archive);
    // `--` ends the switches, so item names that start with a dash are still taken as names.
    args.push_back("--");
    args.insert(args.end(), items.begin(), items.end());
    // EXPECT rather than ASSERT because the function returns a value; a failed pack still returns
    // the path.
    EXPECT_EQ(0, RunSevenZip(args, source_)) << "7z could not make " << archive_name;
    return archive;
  }

  // Writes raw bytes under a name the caller chooses, so the extension can disagree with the
  // contents.
  std::string WriteArchive(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Child(name);
    WriteFile(path, bytes);
    return path;
  }

  TempDir dir_;
  std::string source_;
  std::string out_;
  // One client built with its default library candidates, shared by every case in a test.
  C7zClient client_;
};

// Extension matching ignores case, and .jar and .apk are read as zip, since every case here must
// extract.
TEST_F(SevenZipClientTest, ExtractsEachFormatByItsExtension) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"t.7z", "7z"}, {"t.ZIP", "zip"}, {"t.jar", "zip"}, {"t.apk", "zip"}, {"t.Tar", "tar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = Pack(c.name, c.type, {"a.txt", "sub", "empty"});
    const std::string out = dir_.Child(std::string("out-") + c.name);
    ASSERT_TRUE(client_.ExtractArchive(archive, out, nullptr));
    EXPECT_EQ("alpha\n", ReadFile(out + "/a.txt"));
    EXPECT_EQ("bravo\n", ReadFile(out + "/sub/b.txt"));
    // Checks that the empty item became a regular file, not a folder and not nothing.
    EXPECT_TRUE(S_ISREG(ModeOf(out + "/sub/zero.txt")));
    EXPECT_EQ("", ReadFile(out + "/sub/zero.txt"));
    EXPECT_TRUE(IsFolder(out + "/empty"));
  }
}

TEST_F(SevenZipClientTest, UnknownExtensionFailsBeforeAnythingIsWritten) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt"});
  const std::string bytes = ReadFile(archive);
  // The same 7z bytes under other names: a different extension, no extension, an extension after
  // .7z, and 7z without its dot are all refused.
  for (const char* name : {"t.gz", "t", "t.7z.bak", "t7z"}) {
    SCOPED_TRACE(name);
    const std::string renamed = WriteArchive(name, bytes);
    EXPECT_FALSE(client_.ExtractArchive(renamed, out_, nullptr));
    // The output folder must not even be created when the format is unknown.
    EXPECT_FALSE(Exists(out_));
  }
}

TEST_F(SevenZipClientTest, ArchiveOfAnotherFormatOrMissingFails) {
  const std::string zip = Pack("t.zip", "zip", {"a.txt"});
  // Zip bytes named .7z fail, so the format comes from the name, not from the contents.
  const std::string as_7z = WriteArchive("zip-named.7z", ReadFile(zip));
  EXPECT_FALSE(client_.ExtractArchive(as_7z, out_, nullptr));
  EXPECT_FALSE(client_.ExtractArchive(dir_.Child("missing.7z"), out_, nullptr));
  const std::string garbage = WriteArchive("garbage.7z", "not an archive at all");
  EXPECT_FALSE(client_.ExtractArchive(garbage, out_, nullptr));
  // A folder named like an archive is no archive either.
  MakeFolder(dir_.Child("folder.7z"));
  EXPECT_FALSE(client_.ExtractArchive(dir_.Child("folder.7z"), out_, nullptr));
  EXPECT_FALSE(Exists(out_ + "/a.txt"));
}

TEST_F(SevenZipClientTest, ItemWithoutPathIsNamedContent) {
  const std::string archive = dir_.Child("stdin.7z");
  // -si packs standard input, here a.txt, as an item with no stored name.
  ASSERT_EQ(0, RunSevenZip({"a", "-t7z", "-bd", "-si", archive}, source_, source_ + "/a.txt"));
  ASSERT_TRUE(client_.ExtractArchive(archive, out_, nullptr));
  // The nameless item comes out under the name [Content].
  EXPECT_EQ("alpha\n", ReadFile(out_ + "/[Content]"));
}

TEST_F(SevenZipClientTest, ReplacesExistingFilesWithoutFollowingLinks) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt", "sub"});
  MakeFolder(out_);
  MakeFolder(out_ + "/sub");
  // These contents are longer than the new ones, so an overwrite that did not truncate would leave
  // a tail and fail the check below.
  WriteFile(out_ + "/a.txt", "old contents that are longer than the new\n");
  // A link at an item's path is replaced; what it points to stays as it was.
  const std::string outside = dir_.Child("outside.txt");
  WriteFile(outside, "keep me\n");
  ASSERT_EQ(0, symlink(outside.c_str(), (out_ + "/sub/b.txt").c_str()));

  ASSERT_TRUE(client_.ExtractArchive(archive, out_, nullptr));
  EXPECT_EQ("alpha\n", ReadFile(out_ + "/a.txt"));
  // ModeOf uses lstat, so a regular file here means the link itself was replaced.
  EXPECT_TRUE(S_ISREG(ModeOf(out_ + "/sub/b.txt")));
  EXPECT_EQ("bravo\n", ReadFile(out_ + "/sub/b.txt"));
  EXPECT_EQ("keep me\n", ReadFile(outside));
}

TEST_F(SevenZipClientTest, FileThatCannotBeReplacedFailsTheExtraction) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt"});
  MakeFolder(out_);
  // A non-empty folder at a file item's path cannot be removed to make room.
  MakeFolder(out_ + "/a.txt");
  WriteFile(out_ + "/a.txt/inside", "x");
  EXPECT_FALSE(client_.ExtractArchive(archive, out_, nullptr));
  // The folder's contents stay as they were.
  EXPECT_EQ("x", ReadFile(out_ + "/a.txt/inside"));
}

TEST_F(SevenZipClientTest, FolderItemThatCannotBeMadeFailsTheExtraction) {
  const std::string archive = Pack("t.7z", "7z", {"empty"});
  MakeFolder(out_);
  // A file where the folder item belongs is kept, and the extraction fails.
  WriteFile(out_ + "/empty", "a file in the folder's place");
  EXPECT_FALSE(client_.ExtractArchive(archive, out_, nullptr));
  EXPECT_EQ("a file in the folder's place", ReadFile(out_ + "/empty"));
}

TEST_F(SevenZipClientTest, OutputFolderIsCreatedOnlyWhenItsParentExists) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt"});
  // out_ does not exist yet, but its parent does, so it is created.
  EXPECT_TRUE(client_.ExtractArchive(archive, out_, nullptr));
  EXPECT_EQ("alpha\n", ReadFile(out_ + "/a.txt"));
  // A trailing separator changes nothing.
  const std::string second = dir_.Child("second/");
  EXPECT_TRUE(client_.ExtractArchive(archive, second, nullptr));
  // `second` ends with '/', so appending the name without a separator gives the same path.
  EXPECT_EQ("alpha\n", ReadFile(second + "a.txt"));

  const std::string deep = dir_.Child("missing/parent/out");
  // Two levels are missing, and no parent folders are made.
  EXPECT_FALSE(client_.ExtractArchive(archive, deep, nullptr));
  // Nothing of the missing chain is created either.
  EXPECT_FALSE(Exists(dir_.Child("missing")));
}

TEST_F(SevenZipClientTest, WriteTimeAndModeAreApplied) {
  const std::string tool = source_ + "/tool";
  WriteFile(tool, "#!/bin/sh\n");
  ASSERT_EQ(0, chmod(tool.c_str(), 04750));  // set-user-id must not survive
  const std::string readonly = source_ + "/readonly.txt";
  WriteFile(readonly, "r\n");
  ASSERT_EQ(0, chmod(readonly.c_str(), 0444));
  MakeFolder(source_ + "/locked");
  WriteFile(source_ + "/locked/inner.txt", "inner\n");
  // The access time is left unchanged (UTIME_OMIT), while the modification time gets exact seconds
  // and nanoseconds to compare after extraction.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456700}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, tool.c_str(), times, 0));
  // Made read-only after its file is written, so packing still sees the file.
  ASSERT_EQ(0, chmod((source_ + "/locked").c_str(), 0555));

  for (const char* type : {"7z", "zip"}) {
    SCOPED_TRACE(type);
    const std::string archive =
        Pack(std::string("modes.") + type, type, {"tool", "readonly.txt", "locked"});
    const std::string out = dir_.Child(std::string("out-") + type);
    ASSERT_TRUE(client_.ExtractArchive(archive, out, nullptr));
    // Only the permission bits are compared; the set-user-id bit of 04750 is dropped, leaving
    // 0750.
    EXPECT_EQ(0750u, ModeOf(out + "/tool") & 07777);
    EXPECT_EQ(0444u, ModeOf(out + "/readonly.txt") & 07777);
    // The folder keeps its owner's access so that its items can be written.
    EXPECT_EQ(0755u, ModeOf(out + "/locked") & 07777);
    EXPECT_EQ("inner\n", ReadFile(out + "/locked/inner.txt"));
    struct stat st;
    ASSERT_EQ(0, stat((out + "/tool").c_str(), &st));
    EXPECT_EQ(1000000000, st.st_mtim.tv_sec);
    // Zip keeps whole seconds (in its Unix time field) only.
    if (std::string(type) == "7z") {
      EXPECT_EQ(123456700, st.st_mtim.tv_nsec);
    }
  }
  // Restores write access so that the temporary folder can be removed.
  chmod((source_ + "/locked").c_str(), 0755);
}

// Sets the process's umask for the life of the object.
class ScopedUmask {
 public:
  // umask returns the mask it replaced, which is kept for the destructor.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  // Copying is deleted, so only one object restores the mask.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// An archive's modes are narrowed by the umask as any new file's are: an
// update packed with 0777 files and folders makes none that others can change.
TEST_F(SevenZipClientTest, ModesFromTheArchiveGetTheUmask) {
  MakeFolder(source_ + "/open");
  WriteFile(source_ + "/open/script", "#!/bin/sh\n");
  ASSERT_EQ(0, chmod((source_ + "/open/script").c_str(), 0777));
  ASSERT_EQ(0, chmod((source_ + "/open").c_str(), 0777));
  const struct {
    mode_t mask;
    mode_t expected;
  } masks[] = {{022, 0755}, {027, 0750}, {077, 0700}};
  for (const char* type : {"7z", "zip"}) {
    const std::string archive = Pack(std::string("open.") + type, type, {"open"});
    for (const auto& m : masks) {
      SCOPED_TRACE(std::string(type) + " umask " + std::to_string(m.mask));
      const std::string out = dir_.Child("out-" + std::string(type) + std::to_string(m.mask));
      // The mask holds only for this one extraction and is restored when `mask` leaves scope at
      // the end of each pass.
      ScopedUmask mask(m.mask);
      ASSERT_TRUE(client_.ExtractArchive(archive, out, nullptr));
      EXPECT_EQ(m.expected, ModeOf(out + "/open") & 07777);
      EXPECT_EQ(m.expected, ModeOf(out + "/open/script") & 07777);
    }
  }
}

// A link item cannot be written as what it is: the extraction fails and says
// why, instead of writing the link's text (or nothing) as a file.
TEST_F(SevenZipClientTest, LinkItemsFailTheExtractionAndSaySo) {
  // Makes a relative link, a link to an absolute folder outside the tree, and a hard link to
  // a.txt.
  ASSERT_EQ(0, symlink("a.txt", (source_ + "/link").c_str()));
  ASSERT_EQ(0, symlink("/etc", (source_ + "/outside").c_str()));
  ASSERT_EQ(0, link((source_ + "/a.txt").c_str(), (source_ + "/hard").c_str()));
  const struct {
    const char* name;
    const char* type;
    std::vector<std::string> items;
    std::vector<std::string> switches;
    const char* refused;  // the item
    const char* kind;
  } cases[] = {
      {"link.7z", "7z", {"a.txt", "link"}, {"-snl"}, "link", "symbolic link"},
      {"outside.7z", "7z", {"outside"}, {"-snl"}, "outside", "symbolic link"},
      {"link.zip", "zip", {"a.txt", "link"}, {"-snl"}, "link", "symbolic link"},
      {"link.tar", "tar", {"a.txt", "link"}, {"-snl"}, "link", "symbolic link"},
      {"hard.tar", "tar", {"a.txt", "hard"}, {"-snh"}, "hard", "hard link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // -snl stores symbolic links as links and -snh stores hard links as links, instead of storing
    // the files they point to.
    const std::string archive = Pack(c.name, c.type, c.items, c.switches);
    const std::string out = dir_.Child(std::string("out-") + c.name);
    std::string failure;
    // The fourth argument receives the failure text.
    EXPECT_FALSE(client_.ExtractArchive(archive, out, nullptr, &failure));
    // The message names the item in double quotes, e.g. "link" is a symbolic link.
    EXPECT_NE(std::string::npos, failure.find(std::string("\"") + c.refused + "\" is a " + c.kind))
        << failure;
    // Nothing is written at the link's path, neither its target text nor an empty file.
    EXPECT_FALSE(Exists(out + "/" + c.refused));
  }
}

TEST_F(SevenZipClientTest, OneFileIsTakenAloneIntoTheFileNamed) {
  ASSERT_EQ(0, symlink("a.txt", (source_ + "/link").c_str()));
  const std::string archive = Pack("t.7z", "7z", {"a.txt", "sub", "empty"});
  const std::string links = Pack("links.7z", "7z", {"a.txt", "link"}, {"-snl"});
  MakeFolder(out_);
  // One target is reused by every case; it is no item's name, so anything else that appears in
  // out_ came from the archive.
  const std::string target = out_ + "/taken.new";
  const struct {
    const char* label;
    // References to the two archive paths, which outlive the array.
    const std::string& archive;
    const char* item;
    const char* taken;  // null: refused
  } cases[] = {
      {"a file", archive, "a.txt", "alpha\n"},
      {"a file in a folder", archive, "sub/b.txt", "bravo\n"},
      {"an empty file", archive, "sub/zero.txt", ""},
      {"a folder", archive, "empty", nullptr},
      {"no such item", archive, "missing.txt", nullptr},
      {"a link", links, "link", nullptr},
  };
  for (const auto& c : cases) {
    // Whatever stands at the target is replaced.
    WriteFile(target, "stale");
    std::string failure;
    // The fourth argument is a size limit; with 0 here even the six-byte file is taken, so 0 does
    // not cap the size at zero bytes.
    EXPECT_EQ(c.taken != nullptr, client_.ExtractFile(c.archive, c.item, target, 0, &failure))
        << c.label;
    if (c.taken) {
      EXPECT_EQ(c.taken, ReadFile(target)) << c.label;
    } else {
      // Every refusal must say why.
      EXPECT_FALSE(failure.empty()) << c.label;
      // Refused before anything was written.
      EXPECT_EQ("stale", ReadFile(target)) << c.label;
    }
    // Nothing else of the archive is written anywhere beside it.
    for (const char* other : {"a.txt", "sub", "empty", "link"}) {
      EXPECT_FALSE(Exists(out_ + "/" + other)) << c.label << ": " << other;
    }
  }
}

// 0 also stands for a path that cannot be stat'ed, so a missing file and an empty one look alike
// here.
uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// A few KB of archive can hold gigabytes of zeros: the one file taken
// stops at its limit, and what was written of it goes.
TEST_F(SevenZipClientTest, OneFileStopsAtItsLimitAndLeavesNothing) {
  // 1 MiB, or 1048576 bytes, the number the failure text quotes.
  constexpr uint64_t kLimit = 1024 * 1024;
  for (const auto& [name, size] : {std::pair<const char*, uint64_t>{"at.bin", kLimit},
                                   {"past.bin", kLimit + 1},
                                   {"far.bin", 40 * kLimit}}) {
    // truncate grows the empty file to the given size with zeros, without writing the data.
    ASSERT_EQ(0, truncate(WriteArchive(name, "").c_str(), static_cast<off_t>(size)));
    // Written beside the archive first, then moved into the source tree that Pack reads.
    ASSERT_EQ(0, rename(dir_.Child(name).c_str(), (source_ + "/" + name).c_str()));
  }
  const std::string archive = Pack("zeros.7z", "7z", {"at.bin", "past.bin", "far.bin"});
  // Zeros compress well, so about 42 MiB of files pack into less than 64 KiB.
  ASSERT_LT(FileSize(archive), 64 * 1024);
  MakeFolder(out_);
  const std::string target = out_ + "/taken.new";
  const struct {
    const char* item;
    bool taken;
  } cases[] = {{"at.bin", true}, {"past.bin", false}, {"far.bin", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    WriteFile(target, "stale");
    std::string failure;
    EXPECT_EQ(c.taken, client_.ExtractFile(archive, c.item, target, kLimit, &failure));
    if (c.taken) {
      EXPECT_EQ(kLimit, FileSize(target));
    } else {
      EXPECT_EQ("\"" + std::string(c.item) + "\" unpacks to more than 1048576 bytes", failure);
      // The partly written target is removed rather than left truncated, and the stale file is
      // gone with it.
      EXPECT_FALSE(Exists(target));
    }
    // Nothing else is written.
    EXPECT_EQ(c.taken ? std::vector<std::string>{"taken.new"} : std::vector<std::string>{},
              testing_support::FolderNames(out_));
    // Cleared so that the next case starts with only the stale file it writes.
    unlink(target.c_str());
  }
}

TEST_F(SevenZipClientTest, FailuresSayWhy) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt"});
  // An item path that climbs out with '..', built by hand because the command line would not store
  // it.
  const std::string escaping = WriteArchive("escape.tar", TarArchive({{"../x.txt", "bad"}}));
  const struct {
    std::string archive;
    std::string out;
    const char* reason;
  } cases[] = {
      {dir_.Child("t.gz"), out_, "no archive format"},
      {dir_.Child("missing.7z"), out_, "cannot open"},
      {WriteArchive("garbage.7z", "not an archive"), out_, "cannot be read as an archive"},
      {archive, dir_.Child("no/such/out"), "cannot make the output folder"},
      {escaping, out_, "\"../x.txt\" would leave the output folder"},
  };
  // t.gz does not exist, yet the expected reason is the format rather than opening, so the name is
  // checked before the file is opened.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    std::string failure;
    EXPECT_FALSE(client_.ExtractArchive(c.archive, c.out, nullptr, &failure));
    // Only part of the text is matched, so the wording around the reason can vary.
    EXPECT_NE(std::string::npos, failure.find(c.reason)) << failure;
  }
}

// A relative output folder is the same folder under the current one, for
// archives with folders too.
TEST_F(SevenZipClientTest, RelativeOutputFolderIsTakenFromTheCurrentFolder) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt", "sub", "empty"});
  // getcwd with a null buffer allocates the result, which is released with free below.
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(nullptr, previous);
  ASSERT_EQ(0, chdir(dir_.path().c_str()));
  std::string failure;
  const bool extracted = client_.ExtractArchive(archive, "relative", nullptr, &failure);
  // Changed back before any ASSERT can end the test, so later tests run in the original folder.
  EXPECT_EQ(0, chdir(previous));
  free(previous);
  ASSERT_TRUE(extracted) << failure;
  EXPECT_EQ("alpha\n", ReadFile(dir_.Child("relative/a.txt")));
  EXPECT_EQ("bravo\n", ReadFile(dir_.Child("relative/sub/b.txt")));
  EXPECT_TRUE(IsFolder(dir_.Child("relative/empty")));
}

TEST_F(SevenZipClientTest, EncryptedArchivesFail) {
  const struct {
    const char* name;
    const char* type;
    std::vector<std::string> switches;
  } cases[] = {
      {"data.7z", "7z", {"-psecret"}},
      {"header.7z", "7z", {"-psecret", "-mhe=on"}},
      {"data.zip", "zip", {"-psecret"}},
  };
  // -psecret encrypts the data, and -mhe=on also encrypts the headers, so even the item list needs
  // the password. The client is given no password, so each case fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = Pack(c.name, c.type, {"a.txt"}, c.switches);
    const std::string out = dir_.Child(std::string("out-") + c.name);
    EXPECT_FALSE(client_.ExtractArchive(archive, out, nullptr));
  }
}

TEST_F(SevenZipClientTest, DamagedItemFailsTheExtraction) {
  // Stored without compression, so that the item's bytes can be found and
  // damaged; the library then reports a CRC error for the item.
  const std::string payload(4000, 'P');
  // The 4000 identical bytes are stored as they are, so the first 16 of them can be found in the
  // archive.
  WriteFile(source_ + "/payload.bin", payload);
  const struct {
    const char* name;
    const char* type;
    std::vector<std::string> switches;
  } cases[] = {
      {"copy.7z", "7z", {"-m0=Copy"}},
      {"stored.zip", "zip", {"-mx=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = Pack(c.name, c.type, {"payload.bin", "a.txt"}, c.switches);
    // Damages only the first run found, which lies inside payload.bin's data.
    DamageBytes(archive, payload.substr(0, 16));
    const std::string out = dir_.Child(std::string("out-") + c.name);
    EXPECT_FALSE(client_.ExtractArchive(archive, out, nullptr));
  }
}

TEST_F(SevenZipClientTest, ItemPathsLeavingTheOutputFolderAreRefused) {
  // Made first, so a refusal cannot come from a missing output folder.
  MakeFolder(out_);
  const std::string escape = dir_.Child("escape.txt");
  const std::string absolute_target = dir_.Child("absolute.txt");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"dotdot.tar", TarArchive({{"ok.txt", "fine"}, {"../escape.txt", "bad"}})},
      {"nested.tar", TarArchive({{"sub/../../escape.txt", "bad"}})},
      {"absolute.tar", TarArchive({{absolute_target, "bad"}})},
      {"dotdot.zip", ZipArchive({{"../escape.txt", "bad"}})},
      {"backslash.zip", ZipArchive({{"..\\escape.txt", "bad"}})},
      {"absolute.zip", ZipArchive({{absolute_target, "bad"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // dotdot.tar puts a valid item before the escaping one, and the extraction must still fail as
    // a whole. The backslash case shows that a backslash is taken as a separator.
    const std::string archive = WriteArchive(c.name, c.bytes);
    EXPECT_FALSE(client_.ExtractArchive(archive, out_, nullptr));
    EXPECT_FALSE(Exists(escape));
    // absolute_target is an absolute path stored as an item name, and it must not be written
    // outside the output folder.
    EXPECT_FALSE(Exists(absolute_target));
  }
}

TEST_F(SevenZipClientTest, HarmlessDotComponentsAreKept) {
  // './' and a doubled slash are dropped, so each item is extracted at the plain path.
  const std::string archive =
      WriteArchive("dots.tar", TarArchive({{"./a.txt", "one"}, {"x/./y//b.txt", "two"}}));
  ASSERT_TRUE(client_.ExtractArchive(archive, out_, nullptr));
  EXPECT_EQ("one", ReadFile(out_ + "/a.txt"));
  EXPECT_EQ("two", ReadFile(out_ + "/x/y/b.txt"));
}

TEST_F(SevenZipClientTest, NamesOutsideTheBasicPlaneSurvive) {
  const std::string name = "\xF0\x9F\x98\x80 \xE4\xB8\xAD.txt";  // U+1F600, U+4E2D
  WriteFile(source_ + "/" + name, "smile\n");
  // These four-byte characters are stored as they are only because RunSevenZip sets a UTF-8
  // locale.
  for (const char* type : {"7z", "zip"}) {
    SCOPED_TRACE(type);
    const std::string archive = Pack(std::string("names.") + type, type, {name});
    const std::string out = dir_.Child(std::string("out-") + type);
    ASSERT_TRUE(client_.ExtractArchive(archive, out, nullptr));
    EXPECT_EQ("smile\n", ReadFile(out + "/" + name));
  }
}

TEST_F(SevenZipClientTest, ProgressReportsEachItemAndTheTotal) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt", "sub", "empty"});
  RecordingProgress progress;
  ASSERT_TRUE(client_.ExtractArchive(archive, out_, &progress));
  EXPECT_GE(progress.total_calls_, 1);
  // 6 + 6 + 0 bytes of the three files; the folders add nothing.
  EXPECT_EQ(12u, progress.total_);
  EXPECT_LE(progress.completed_, progress.total_);
  const std::set<std::string> files(progress.files_.begin(), progress.files_.end());
  // Equal sizes mean that no path was reported twice.
  EXPECT_EQ(progress.files_.size(), files.size());
  // Folders are reported too, and each path is the full path on disk under out_.
  EXPECT_EQ((std::set<std::string>{out_ + "/a.txt", out_ + "/sub", out_ + "/sub/b.txt",
                                   out_ + "/sub/zero.txt", out_ + "/empty"}),
            files);
}

// ---- The library itself

std::string LibraryPathOf(const void* symbol) {
  // dladdr finds the loaded shared object that holds the symbol; an empty string means it could
  // not.
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || !info.dli_fname) return std::string();
  return info.dli_fname;
}

TEST_F(SevenZipClientTest, UnusableLibraryFailsBothOperations) {
  const std::string archive = Pack("t.7z", "7z", {"a.txt"});
  const std::string not_a_library = dir_.Child("text/7z.so");
  MakeFolder(dir_.Child("text"));
  WriteFile(not_a_library, "not a shared object");
  // A real shared object, but without the archive library's exports.
  const std::string other_library = LibraryPathOf(reinterpret_cast<void*>(&curl_version));
  ASSERT_FALSE(other_library.empty());

  // The candidate lists are: none, one that does not exist, a text file placed before the real
  // library, and a library that lacks the needed exports.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {dir_.Child("nowhere/7z.so")},
      {not_a_library, kSystemLibrary},  // the first that exists is the one used
      {other_library},
  };
  for (const auto& candidates : cases) {
    SCOPED_TRACE(candidates.empty() ? std::string("(none)") : candidates[0]);
    // Each client loads its own candidates, and both extraction and packing must fail, with
    // packing returning -1.
    C7zClient client(candidates);
    EXPECT_FALSE(client.ExtractArchive(archive, out_, nullptr));
    EXPECT_EQ(-1, client.CompressFiles({source_ + "/a.txt"}, dir_.Child("new.7z")));
  }
  EXPECT_FALSE(Exists(out_ + "/a.txt"));

  // A missing first candidate is skipped and the next one is used.
  C7zClient fallback({dir_.Child("nowhere/7z.so"), kSystemLibrary});
  EXPECT_TRUE(fallback.ExtractArchive(archive, out_, nullptr));
}

// ---- Packing

TEST_F(SevenZipClientTest, PackedFilesExtractAgain) {
  const std::string big(300000, 'z');
  WriteFile(source_ + "/big.bin", big);
  // Files from different folders, plus one that does not exist.
  const std::vector<std::string> files = {source_ + "/a.txt", source_ + "/big.bin",
                                          source_ + "/sub/b.txt", source_ + "/missing.txt"};
  for (const char* name : {"packed.7z", "packed.zip", "packed.tar"}) {
    SCOPED_TRACE(name);
    const std::string archive = dir_.Child(name);
    // Packing returns 0 even though missing.txt is absent, so missing inputs are skipped.
    ASSERT_EQ(0, client_.CompressFiles(files, archive));
    const std::string out = dir_.Child(std::string("out-") + name);
    ASSERT_TRUE(client_.ExtractArchive(archive, out, nullptr));
    EXPECT_EQ("alpha\n", ReadFile(out + "/a.txt"));
    EXPECT_EQ(big, ReadFile(out + "/big.bin"));
    // Items are stored by base name, so sub/b.txt comes back as b.txt at the top level.
    EXPECT_EQ("bravo\n", ReadFile(out + "/b.txt"));
    EXPECT_FALSE(Exists(out + "/missing.txt"));
  }
}

TEST_F(SevenZipClientTest, PackingFailsWhenTheArchiveCannotBeMade) {
  // .gz is not a format the client can pack, so it returns -1 and writes nothing.
  EXPECT_EQ(-1, client_.CompressFiles({source_ + "/a.txt"}, dir_.Child("packed.gz")));
  // The archive's folder is missing, and it is not created.
  EXPECT_EQ(-1, client_.CompressFiles({source_ + "/a.txt"}, dir_.Child("no/such/folder.7z")));
  EXPECT_FALSE(Exists(dir_.Child("packed.gz")));
}

}  // namespace
