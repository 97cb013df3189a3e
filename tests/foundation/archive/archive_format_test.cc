/*
 * Checks that GetArchiveFormatClsid picks a format class id from the extension of the last path
 * component alone, in any letter case, and returns a default-constructed GUID for unknown,
 * compound or missing extensions and for an empty path. A second test pins the field layout that
 * FormatClassId builds.
 */
#include "foundation/archive/archive_format.h"

#include <gtest/gtest.h>

namespace {

using sevenzip::FormatClassId;
using sevenzip::GetArchiveFormatClsid;
using sevenzip::GUID;

TEST(ArchiveFormatTest, ExtensionChoosesTheHandler) {
  const struct {
    const char* path;
    GUID id;
  } cases[] = {
      {"/p/update.7z", FormatClassId(0x07)},
      {"/p/x.ZIP", FormatClassId(0x01)},
      {"x.Jar", FormatClassId(0x01)},
      {"x.apk", FormatClassId(0x01)},
      {"x.rar", FormatClassId(0x03)},
      {"x.TAR", FormatClassId(0xEE)},
      {"/p/file.exe.0123456789abcdef.7z", FormatClassId(0x07)},
      {"/p/x.gz", GUID{}},
      {"/p/x.tar.gz", GUID{}},
      {"/p/noextension", GUID{}},
      {"/p.7z/noextension", GUID{}},  // only the last component counts
      {"/p/x.7z.part", GUID{}},
      {"", GUID{}},
  };
  // The path goes into the failure message, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_TRUE(GetArchiveFormatClsid(c.path) == c.id) << c.path;
}

TEST(ArchiveFormatTest, ClassIdLayout) {
  // 23170F69-40C1-278A-1000-000110070000
  const GUID id = FormatClassId(0x07);
  EXPECT_EQ(0x23170F69u, id.data1);
  EXPECT_EQ(0x40C1u, id.data2);
  EXPECT_EQ(0x278Au, id.data3);
  const uint8_t tail[8] = {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00};
  // Only data4[5] holds the argument 0x07; the bytes around it are fixed in this layout.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tail[i], id.data4[i]) << i;
}

}  // namespace
