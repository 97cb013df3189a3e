// This binary links what the client links. The archive library 7z.so, loaded
// into it, must bind to its own compression code: a library of the client's
// that exported the same LZMA names (as StormLib's does) would take their
// place, and plain .7z files would fail to unpack or crash.
#include <link.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "foundation/archive/seven_zip_client.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

bool LoadedLibraryNameHolds(const std::string& part) {
  struct Search {
    std::string part;
    bool found = false;
  } search{part};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(s->part) != std::string::npos)
          s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

TEST(ClientLibrariesTest, HoldNoReplayArchiveLibrary) {
  EXPECT_FALSE(LoadedLibraryNameHolds("libstorm"));
}

// Archives made by the 7z command, with each LZMA method, unpack whole.
TEST(ClientLibrariesTest, UnpackA7zMadeByThe7zCommand) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  for (const char* method : {"LZMA", "LZMA2"}) {
    SCOPED_TRACE(method);
    TempDir dir;
    const std::string source = dir.Child("source");
    ASSERT_EQ(0, system(("mkdir -p '" + source + "/sub'").c_str()));
    WriteFile(source + "/notes.txt", text);
    WriteFile(source + "/sub/small.bin", std::string("\x00\x01\x02\xff", 4));
    const std::string archive = dir.Child("made.7z");
    ASSERT_EQ(0, system(("cd '" + source + "' && 7z a -m0=" + method + " '" + archive +
                         "' notes.txt sub >/dev/null 2>&1")
                            .c_str()));

    const std::string output = dir.Child("out");
    C7zClient client({"/usr/lib/p7zip/7z.so"});
    ASSERT_TRUE(client.ExtractArchive(archive, output, nullptr));
    EXPECT_EQ(text, ReadFile(output + "/notes.txt"));
    EXPECT_EQ(std::string("\x00\x01\x02\xff", 4), ReadFile(output + "/sub/small.bin"));
  }
}

}  // namespace
