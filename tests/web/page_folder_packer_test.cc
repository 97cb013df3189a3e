/*
 * Builds page folders on disk, packs them with PackPageFolder into a zip bundle, and reads that
 * bundle back through libzip and ReadZipMember. The sample folder mixes names that are served with
 * names that are only reported back as skipped. The tests cover the order of members,
 * byte-identical output across folders and reruns, an empty bundle, failures that leave the
 * previous bundle untouched, and ListPageFolder listing nothing but regular files.
 */
#include "web/page_folder_packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "web/resource_pak_format.h"
#include "web/zip_member_reader.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The name is a path relative to the folder root, with '/' between folders, and it is also the
// member's name in the bundle.
struct PageFile {
  const char* name;
  std::string data;
};

// A function-local static builds the list once and keeps one object, so the rbegin and rend taken
// in WritePages belong to the same vector.
const std::vector<PageFile>& SamplePages() {
  static const std::vector<PageFile> pages = {
      {"index.html", "<html><script src=\"js/app.js\"></script></html>"},
      {"js/app.js", std::string(5000, ';')},
      {"img/logo.png", std::string("\x89PNG\0\0\0\r", 8)},
      {"css/sub/deep.css", "p { color: red }"},
      {"alert.html", "<html>alert</html>"},
      {"README.md", "# not a page"},
      {"js/notes.txt", "not served"},
      {"img/Logo.PNG.bak", "backup"},
      {"LICENSE", "no extension"},
  };
  return pages;
}

// Byte order: "img/..." sorts before "index.html" because 'm' (0x6D) is below 'n' (0x6E).
const std::vector<std::string> kServed = {"alert.html", "css/sub/deep.css", "img/logo.png",
                                          "index.html", "js/app.js"};
// Uppercase letters sort below lowercase in byte order, so "LICENSE" and "README.md" come before
// "img/Logo.PNG.bak".
const std::vector<std::string> kSkipped = {"LICENSE", "README.md", "img/Logo.PNG.bak",
                                           "js/notes.txt"};

// An ASSERT here returns only from this helper, not from the test that calls it.
void MakeFolder(const std::string& path) { ASSERT_EQ(0, mkdir(path.c_str(), 0700)) << path; }

// The sample pages under `root`, created in the given order of the list or
// in reverse, so that the folders' own listing order differs.
void WritePages(const std::string& root, bool reverse) {
  MakeFolder(root);
  // mkdir makes no parents, so "css" has to be made before "css/sub", and every folder before the
  // files written into it.
  for (const char* folder : {"js", "img", "css", "css/sub"}) MakeFolder(root + "/" + folder);
  std::vector<PageFile> pages = SamplePages();
  if (reverse) pages.assign(SamplePages().rbegin(), SamplePages().rend());
  for (const PageFile& page : pages) WriteFile(root + "/" + page.name, page.data);
}

// Returns the names in the archive's own entry order, as raw stored bytes. A bundle that fails to
// open gives an empty list, which cannot be told apart from a bundle with no members.
std::vector<std::string> MemberNames(const std::string& path) {
  std::vector<std::string> names;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
  }
  // zip_discard closes the archive without writing anything back to the file.
  zip_discard(archive);
  return names;
}

TEST(PageFolderPackerTest, PacksServedFilesInByteOrderAndNamesTheRest) {
  TempDir dir;
  WritePages(dir.Child("pages"), false);
  const std::string pak = dir.Child("resources.pak");
  std::vector<std::string> skipped;
  std::string error;
  ASSERT_TRUE(PackPageFolder(dir.Child("pages"), pak, kResourcePakPassword, &skipped, &error))
      << error;
  // Members come out in kServed's byte order, whatever the order in which the files were written.
  EXPECT_EQ(kServed, MemberNames(pak));
  EXPECT_EQ(kSkipped, skipped);
  for (const PageFile& page : SamplePages()) {
    SCOPED_TRACE(page.name);
    // Names that are skipped must not be present as members at all, so has_value must match
    // served.
    const auto read =
        ReadZipMember(pak, page.name, kResourcePakPassword, kMaxResourcePakMemberSize);
    const bool served = std::find(kServed.begin(), kServed.end(), page.name) != kServed.end();
    ASSERT_EQ(served, read.has_value());
    if (served) {
      // Comparing with == reports a mismatch without printing the 5000-byte or binary data.
      EXPECT_TRUE(page.data == *read);
    }
  }
}

// The same pages give the same bundle: file times, creation order and the
// folder's location play no part.
TEST(PageFolderPackerTest, SamePagesGiveTheSameBundle) {
  TempDir dir;
  WritePages(dir.Child("first"), false);
  WritePages(dir.Child("second"), true);
  const struct timeval old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  // Only the second copy's index.html gets a modification time unlike the other files', so a
  // bundle that recorded file times would differ.
  ASSERT_EQ(0, utimes((dir.Child("second") + "/index.html").c_str(), old_times));
  std::vector<std::string> skipped;
  std::string error;
  ASSERT_TRUE(PackPageFolder(dir.Child("first"), dir.Child("a.pak"), kResourcePakPassword, &skipped,
                             &error))
      << error;
  ASSERT_TRUE(PackPageFolder(dir.Child("second"), dir.Child("b.pak"), kResourcePakPassword,
                             &skipped, &error))
      << error;
  // Packing the first folder again checks that the time of packing leaves no trace in the bytes
  // either.
  ASSERT_TRUE(PackPageFolder(dir.Child("first"), dir.Child("c.pak"), kResourcePakPassword, &skipped,
                             &error))
      << error;
  const std::string first = ReadFile(dir.Child("a.pak"));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == ReadFile(dir.Child("b.pak")));
  EXPECT_TRUE(first == ReadFile(dir.Child("c.pak")));
}

// Only non-pages (the folder's README, say) make an empty but valid bundle.
TEST(PageFolderPackerTest, FolderWithoutPagesGivesAnEmptyBundle) {
  TempDir dir;
  MakeFolder(dir.Child("pages"));
  WriteFile(dir.Child("pages/README.md"), "# pages");
  const std::string pak = dir.Child("resources.pak");
  std::vector<std::string> skipped;
  std::string error;
  ASSERT_TRUE(PackPageFolder(dir.Child("pages"), pak, kResourcePakPassword, &skipped, &error))
      << error;
  EXPECT_EQ(std::vector<std::string>{"README.md"}, skipped);
  // An empty member list alone could also mean the archive failed to open, so the archive is
  // opened directly below.
  EXPECT_TRUE(MemberNames(pak).empty());
  int open_error = 0;
  zip_t* archive = zip_open(pak.c_str(), ZIP_RDONLY, &open_error);
  ASSERT_NE(archive, nullptr);
  zip_discard(archive);
}

// A failed pack names its cause and leaves the previous bundle in place.
TEST(PageFolderPackerTest, FailuresKeepTheOldBundle) {
  TempDir dir;
  const std::string pak = dir.Child("resources.pak");
  // Not a zip at all; finding it unchanged after each failure shows the bundle is replaced only
  // when a pack succeeds.
  WriteFile(pak, "previous bundle");

  MakeFolder(dir.Child("clash"));
  WriteFile(dir.Child("clash/page.html"), "a");
  // Two names that differ only in case count as a clash, and the error must name Page.html.
  WriteFile(dir.Child("clash/Page.html"), "b");

  // Larger than a member may be; sparse, so it costs no disk space.
  MakeFolder(dir.Child("huge"));
  const std::string huge = dir.Child("huge/movie.gif");
  WriteFile(huge, "");
  // truncate extends the empty file to one byte over the member limit without writing any data.
  ASSERT_EQ(0, truncate(huge.c_str(), static_cast<off_t>(kMaxResourcePakMemberSize + 1)));

  MakeFolder(dir.Child("unreadable"));
  WriteFile(dir.Child("unreadable/index.html"), "x");
  ASSERT_EQ(0, chmod(dir.Child("unreadable/index.html").c_str(), 0));
  // Root can read a mode-0 file, so for root the unreadable case is skipped at the loop.
  const bool root = geteuid() == 0;  // root reads it anyway

  const struct {
    std::string folder;
    const char* mentions;
  } cases[] = {
      {dir.Child("clash"), "Page.html"},
      {dir.Child("huge"), "movie.gif"},
      {dir.Child("missing"), "missing"},
      {dir.Child("unreadable"), "index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    if (root && c.folder == dir.Child("unreadable")) continue;
    std::vector<std::string> skipped;
    std::string error;
    EXPECT_FALSE(PackPageFolder(c.folder, pak, kResourcePakPassword, &skipped, &error));
    EXPECT_NE(std::string::npos, error.find(c.mentions)) << error;
    EXPECT_EQ("previous bundle", ReadFile(pak));
  }
}

TEST(PageFolderPackerTest, ListingSkipsWhatIsNoRegularFile) {
  TempDir dir;
  MakeFolder(dir.Child("pages"));
  MakeFolder(dir.Child("elsewhere"));
  WriteFile(dir.Child("elsewhere/outside.html"), "outside");
  WriteFile(dir.Child("pages/index.html"), "page");
  // The link points to a folder that holds an .html file. Neither that file nor the link itself is
  // listed as served; the FIFO is skipped too, despite its served extension.
  ASSERT_EQ(0, symlink(dir.Child("elsewhere").c_str(), dir.Child("pages/linked").c_str()));
  ASSERT_EQ(0, mkfifo(dir.Child("pages/pipe.html").c_str(), 0600));
  PageFolderListing listing;
  std::string error;
  ASSERT_TRUE(ListPageFolder(dir.Child("pages"), &listing, &error)) << error;
  EXPECT_EQ(std::vector<std::string>{"index.html"}, listing.served);
  EXPECT_EQ((std::vector<std::string>{"linked", "pipe.html"}), listing.skipped);
}

}  // namespace
