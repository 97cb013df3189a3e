/*
 * Exercises the replay rename and delete calls, which answer with JSON text, and checks each
 * answer against the files actually on disk. RenameReplay and DeleteReplay act on a path directly,
 * while RenameReplayIn and DeleteReplayIn also bound the path to a replay folder and can mark a
 * vanished file under kReplayGoneKey. The fixture builds a temporary parent holding folder R,
 * which contains a.StormReplay, taken.StormReplay and an empty sub folder, so a refusal can be
 * shown to leave bytes and listings untouched. The path and title helpers are checked directly
 * against tables of cases.
 */
#include "app/replay/replay_file_ops.h"
#include "app/replay/replay_file_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "platform/base/file_util.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ParseJson;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A replay folder inside a parent folder, so that a rename that strays
// upwards would show.
class ReplayFileOpsTest : public ::testing::Test {
 protected:
  // mkdir fails if R already exists, so this also shows that each test starts from a fresh
  // TempDir; R must exist before the files are written into it.
  void SetUp() override {
    ASSERT_EQ(0, mkdir(folder_.c_str(), 0700));
    WriteFile(old_path_, replay_bytes_);
    WriteFile(folder_ + "/taken.StormReplay", other_bytes_);
    ASSERT_EQ(0, mkdir((folder_ + "/sub").c_str(), 0700));
  }

  // The explicit length of 12 keeps the zero byte in the content, so each ReadFile comparison
  // covers the whole binary content and not just a C string.
  const std::string replay_bytes_ = std::string("replay\0bytes", 12);
  const std::string other_bytes_ = "another replay";
  // Members are initialised in declaration order, so parent_ must stay above folder_ and
  // old_path_, which are built from it.
  TempDir parent_;
  const std::string folder_ = parent_.Child("R");
  const std::string old_path_ = folder_ + "/a.StormReplay";
};

// 81 characters of three bytes each: with the extension, the longest name
// the file system holds.
std::string WidestTitle() {
  // 81 × 3 = 243 bytes, and the 12 bytes of ".StormReplay" bring the name to exactly 255.
  std::string title;
  for (int i = 0; i < 81; ++i) title += "录";
  return title;
}

TEST_F(ReplayFileOpsTest, RenameInPlace) {
  const struct {
    std::string title;
    std::string new_name;
  } cases[] = {
      {"b", "b.StormReplay"},
      {"x.y", "x.y.StormReplay"},
      {"中文 名 😀", "中文 名 😀.StormReplay"},
      {"A", "A.StormReplay"},  // letter case alone is a new name here
      {"...", "....StormReplay"},
      {WidestTitle(), WidestTitle() + ".StormReplay"},
  };
  // Each case starts from a.StormReplay and puts it back at the end, so the cases do not depend on
  // each other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string new_path = folder_ + "/" + c.new_name;
    // The "..." case shows that the title is joined to the extension as it stands, with no dots
    // trimmed, giving "....StormReplay".
    const Json::Value answer = ParseJson(RenameReplay(old_path_, c.title));
    EXPECT_EQ(0, answer["ret"].asInt());
    EXPECT_EQ("", answer["message"].asString());
    EXPECT_EQ(old_path_, answer["orifile"].asString());
    EXPECT_EQ(new_path, answer["newfile"].asString());
    EXPECT_FALSE(base::PathExists(old_path_));
    EXPECT_EQ(replay_bytes_, ReadFile(new_path));
    // The restore uses the system rename, so putting the file back never depends on the calls
    // under test.
    ASSERT_EQ(0, rename(new_path.c_str(), old_path_.c_str()));  // back for the next case
  }
}

// A refused rename changes nothing anywhere: the old file, the file in the
// way and both folders stay as they were, byte for byte.
TEST_F(ReplayFileOpsTest, RefusedRenamesLoseNothing) {
  const std::string failed = "修改失败，请手动修改";
  // Only the byte-length cases get this text; every other refusal expects the general failure text
  // held in failed.
  const std::string too_long = "修改失败：名称太长，文件名最多 255 字节（约 81 个汉字）";
  const struct {
    const char* what;
    std::string title;
    std::string message;
  } cases[] = {
      {"the name of another file", "taken", failed},
      {"its own name", "a", failed},
      {"an empty title", "", failed},
      {"a dot", ".", failed},
      {"two dots", "..", failed},
      {"a way up", "../escaped", failed},
      {"a way into a subfolder", "sub/moved", failed},
      {"a Windows separator", "sub\\moved", failed},
      {"a zero byte", std::string("b\0c", 3), failed},
      {"a name too long", std::string(300, 'n'), too_long},
      {"a character past the widest name", WidestTitle() + "录", too_long},
      {"a byte past the widest name", WidestTitle() + "n", too_long},
      {"a Windows device name", "con", failed},
      {"a Windows device name with an extension", "LPT1.txt", failed},
  };
  // Both listings are taken once, before either loop, so a stray file left by any case in either
  // folder fails every later check.
  const std::vector<std::string> folder_before = testing_support::FolderNames(folder_);
  const std::vector<std::string> parent_before = testing_support::FolderNames(parent_.path());
  // Alone, and as the page asks for it (inside the replay folder).
  for (bool in_folder : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_folder ? ", in the folder" : ""));
      const Json::Value answer = ParseJson(in_folder ? RenameReplayIn(folder_, old_path_, c.title)
                                                     : RenameReplay(old_path_, c.title));
      EXPECT_EQ(1, answer["ret"].asInt());
      EXPECT_EQ(c.message, answer["message"].asString());
      EXPECT_EQ(old_path_, answer["orifile"].asString());
      EXPECT_EQ(replay_bytes_, ReadFile(old_path_));
      EXPECT_EQ(other_bytes_, ReadFile(folder_ + "/taken.StormReplay"));
      EXPECT_EQ(folder_before, testing_support::FolderNames(folder_));
      EXPECT_EQ(parent_before, testing_support::FolderNames(parent_.path()));
      // sub staying empty is what catches the "sub/moved" and "sub\\moved" titles moving the
      // replay into the subfolder.
      EXPECT_TRUE(testing_support::FolderNames(folder_ + "/sub").empty());
    }
  }
}

TEST_F(ReplayFileOpsTest, RenamingWhatIsNotThereFails) {
  const std::string missing = folder_ + "/gone.StormReplay";
  const Json::Value answer = ParseJson(RenameReplay(missing, "b"));
  EXPECT_EQ(1, answer["ret"].asInt());
  // Even when the source is missing, the answer still carries the path the rename would have
  // produced.
  EXPECT_EQ(folder_ + "/b.StormReplay", answer["newfile"].asString());
  EXPECT_FALSE(base::PathExists(folder_ + "/b.StormReplay"));
}

// A replay gone since the page listed it, however it went, is answered as
// gone rather than as a failure to do by hand or a file outside the folder;
// a refusal of a file that is there keeps its own words.
TEST_F(ReplayFileOpsTest, ActionsOnAReplayThatIsGoneSaySo) {
  // gone is true only when nothing is at the path, whether the file or its parent folder is
  // missing; a folder, or a file outside R, gets the outside texts instead.
  const struct {
    const char* what;
    std::string path;
    bool gone;
    const char* delete_text;
    const char* rename_text;
  } cases[] = {
      {"deleted", folder_ + "/deleted.StormReplay", true, kReplayGoneText, kReplayGoneText},
      {"its folder gone", folder_ + "/gone/a.StormReplay", true, kReplayGoneText, kReplayGoneText},
      {"a folder in its place", folder_ + "/sub", false, kReplayOutsideDeleteText,
       kReplayOutsideRenameText},
      {"there, outside", parent_.Child("outside.StormReplay"), false, kReplayOutsideDeleteText,
       kReplayOutsideRenameText},
  };
  // The file is written before the loop so that the "there, outside" case names a real file.
  WriteFile(parent_.Child("outside.StormReplay"), replay_bytes_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.gone, IsReplayFileGone(c.path));
    const Json::Value deleted = ParseJson(DeleteReplayIn(folder_, c.path));
    EXPECT_EQ(1, deleted["ret"].asInt());
    EXPECT_EQ(c.delete_text, deleted["message"].asString());
    EXPECT_EQ(c.gone, deleted[kReplayGoneKey].asBool());
    const Json::Value renamed = ParseJson(RenameReplayIn(folder_, c.path, "new name"));
    EXPECT_EQ(1, renamed["ret"].asInt());
    EXPECT_EQ(c.rename_text, renamed["message"].asString());
    EXPECT_EQ(c.gone, renamed[kReplayGoneKey].asBool());
    EXPECT_EQ(c.path, renamed["orifile"].asString());
  }
  // Neither delete nor rename touched the outside file or the replay in R.
  EXPECT_EQ(replay_bytes_, ReadFile(parent_.Child("outside.StormReplay")));
  EXPECT_EQ(replay_bytes_, ReadFile(old_path_));
  EXPECT_FALSE(IsReplayFileGone(""));
  EXPECT_FALSE(IsReplayFileGone("relative.StormReplay"));
  // A path with a ".." component is not reported gone, even though no such file exists.
  EXPECT_FALSE(IsReplayFileGone(folder_ + "/../R/deleted.StormReplay"));
  // The explicit length of 15 keeps the zero byte in the path.
  EXPECT_FALSE(IsReplayFileGone(folder_ + std::string("/x\0.StormReplay", 15)));
}

// The directory part is kept as given except that doubled slashes collapse; the old name is
// dropped and only what follows its last dot is reused. For example, "a.b.StormReplay" with title
// "c" gives "c.StormReplay", an old name with no dot gives no extension, and ".StormReplay" alone
// still keeps its extension.
TEST(RenamedReplayPathTest, FolderTitleAndExtension) {
  const struct {
    const char* old_path;
    const char* title;
    const char* new_path;
  } cases[] = {
      {"/R/a.StormReplay", "b", "/R/b.StormReplay"},
      {"/R/a.StormReplay", "b.c", "/R/b.c.StormReplay"},
      {"/R/a.b.StormReplay", "c", "/R/c.StormReplay"},
      {"/a.StormReplay", "b", "/b.StormReplay"},
      {"a.StormReplay", "b", "b.StormReplay"},
      {"/R/plain", "b", "/R/b"},
      {"/R/.StormReplay", "b", "/R/b.StormReplay"},
      {"/R//a.StormReplay", "b", "/R/b.StormReplay"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.new_path, RenamedReplayPath(c.old_path, c.title)) << c.old_path;
  }
}

TEST(ReplayAnswerTextTest, TheWritersFormOfBothAnswers) {
  TempDir dir;
  const std::string old_path = dir.Child("missing/a.StormReplay");
  EXPECT_EQ(
      "{\n"
      R"(   "message": "\u4FEE\u6539\u5931\u8D25\uFF0C\u8BF7\u624B\u52A8\u4FEE\u6539",)"
      "\n"
      "   \"newfile\": \"" +
          dir.Child("missing/b.StormReplay") +
          "\",\n"
          "   \"orifile\": \"" +
          old_path +
          "\",\n"
          "   \"ret\": 1\n"
          "}\n",
      RenameReplay(old_path, "b"));
  EXPECT_EQ(
      "{\n"
      R"(   "message": "\u5220\u9664\u5931\u8D25\uFF0C\u8BF7\u624B\u52A8\u5220\u9664",)"
      "\n"
      "   \"ret\": 1\n"
      "}\n",
      DeleteReplay(old_path));
}

// A successful delete answers ret 0 with an empty message.
TEST_F(ReplayFileOpsTest, DeleteAFile) {
  EXPECT_EQ(
      "{\n"
      "   \"message\": \"\",\n"
      "   \"ret\": 0\n"
      "}\n",
      DeleteReplay(old_path_));
  EXPECT_FALSE(base::PathExists(old_path_));
}

TEST_F(ReplayFileOpsTest, RefusedDeletesLoseNothing) {
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"a file already gone", folder_ + "/gone.StormReplay"},
      {"a folder", folder_ + "/sub"},
      {"an empty path", ""},
      // Cut at the zero byte, the path would name the old file.
      {"a zero byte", old_path_ + std::string("\0.bak", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets the same text, and neither the replay nor the sub folder may be lost.
    const Json::Value answer = ParseJson(DeleteReplay(c.path));
    EXPECT_EQ(1, answer["ret"].asInt());
    EXPECT_EQ("删除失败，请手动删除", answer["message"].asString());
    EXPECT_EQ(replay_bytes_, ReadFile(old_path_));
    EXPECT_TRUE(base::DirectoryExists(folder_ + "/sub"));
  }
}

// Only an empty title, "." or "..", or a title holding "/", "\\" or a zero byte is refused here;
// other dots and bare spaces pass.
TEST(ReplayTitleTest, UsableTitles) {
  EXPECT_TRUE(IsUsableReplayTitle("b"));
  EXPECT_TRUE(IsUsableReplayTitle("..."));
  EXPECT_TRUE(IsUsableReplayTitle("a..b"));
  EXPECT_TRUE(IsUsableReplayTitle(" "));
  EXPECT_FALSE(IsUsableReplayTitle(""));
  EXPECT_FALSE(IsUsableReplayTitle("."));
  EXPECT_FALSE(IsUsableReplayTitle(".."));
  EXPECT_FALSE(IsUsableReplayTitle("a/b"));
  EXPECT_FALSE(IsUsableReplayTitle("a\\b"));
  EXPECT_FALSE(IsUsableReplayTitle(std::string("a\0b", 3)));
}

// The names Windows keeps for its devices, which the game under Wine cannot
// open, with or without an extension and in any letter case; names that only
// look like them stay usable.
TEST(ReplayTitleTest, WindowsDeviceNamesAreRefused) {
  // A device name is recognised from the part before the first dot, in any letter case, even with
  // spaces before that dot ("Aux .x"). COM and LPT count only with a single digit from 1 to 9, and
  // any leading text or leading space makes the title an ordinary name.
  const struct {
    const char* title;
    bool device;
  } cases[] = {
      {"CON", true},      {"con", true},       {"Prn", true},     {"AUX", true},
      {"nul", true},      {"COM1", true},      {"com9", true},    {"LPT1", true},
      {"lpt9", true},     {"NUL.txt", true},   {"con.a.b", true}, {"Aux .x", true},
      {"COM0", false},    {"COM10", false},    {"LPT", false},    {"CONSOLE", false},
      {"my con", false},  {"x.CON", false},    {"nul_1", false},  {" con", false},
      {"COM1x.a", false}, {"对局 CON", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.device, IsWindowsDeviceName(c.title)) << c.title;
    // For every case, usability is exactly the negation of being a device name.
    EXPECT_EQ(!c.device, IsUsableReplayTitle(c.title)) << c.title;
  }
}

}  // namespace

namespace {

// Pages name replays by full path: only a replay inside the replay folder,
// links resolved, may be renamed or deleted.
TEST_F(ReplayFileOpsTest, OnlyReplaysInsideTheFolderAreTouched) {
  // Rx shares R's name as a prefix, so a plain string-prefix test would wrongly count
  // Rx/a.StormReplay as inside R.
  ASSERT_EQ(0, mkdir(parent_.Child("Rx").c_str(), 0700));
  WriteFile(parent_.Child("Rx/a.StormReplay"), "sibling");
  WriteFile(parent_.Child("x.StormReplay"), "above");
  WriteFile(folder_ + "/sub/deep.StormReplay", "deep");
  WriteFile(folder_ + "/notes.txt", "notes");
  // The link "up" leads from inside R back to the parent, so a path through it only looks as if it
  // lies inside R.
  ASSERT_EQ(0, symlink(parent_.path().c_str(), (folder_ + "/up").c_str()));
  // Only absolute paths to .StormReplay files count as inside, and files in subfolders do too. Any
  // "." or ".." component is refused even when it resolves into R, as "sub/../a.StormReplay" does,
  // and so are relative paths, empty paths and paths with a zero byte.
  const struct {
    std::string path;
    bool inside;
  } cases[] = {
      {old_path_, true},
      {folder_ + "/sub/deep.StormReplay", true},
      {folder_ + "/notes.txt", false},
      {folder_ + "/../x.StormReplay", false},
      {folder_ + "/./a.StormReplay", false},
      {folder_ + "/sub/../a.StormReplay", false},
      {folder_ + "/up/x.StormReplay", false},
      {parent_.Child("x.StormReplay"), false},
      {parent_.Child("Rx/a.StormReplay"), false},
      {"R/a.StormReplay", false},
      {"", false},
      {std::string(old_path_ + std::string("\0x", 2)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.inside, IsReplayInFolder(c.path, folder_));
    if (c.inside) continue;
    // An empty before stands for a path that does not exist, so the content check further down is
    // skipped for it.
    const std::string before = base::PathExists(c.path) ? ReadFile(c.path) : std::string();
    Json::Value answer = ParseJson(DeleteReplayIn(folder_, c.path));
    EXPECT_EQ(1, answer["ret"].asInt());
    EXPECT_EQ(kReplayOutsideDeleteText, answer["message"].asString());
    answer = ParseJson(RenameReplayIn(folder_, c.path, "renamed"));
    EXPECT_EQ(1, answer["ret"].asInt());
    EXPECT_EQ(kReplayOutsideRenameText, answer["message"].asString());
    EXPECT_EQ(c.path, answer["orifile"].asString());
    if (!before.empty()) {
      EXPECT_EQ(before, ReadFile(c.path));
    }
  }
  EXPECT_EQ("above", ReadFile(parent_.Child("x.StormReplay")));
  EXPECT_EQ("sibling", ReadFile(parent_.Child("Rx/a.StormReplay")));
  // Inside, they do their work.
  EXPECT_EQ(0, ParseJson(RenameReplayIn(folder_, old_path_, "b"))["ret"].asInt());
  EXPECT_EQ(0, ParseJson(DeleteReplayIn(folder_, folder_ + "/b.StormReplay"))["ret"].asInt());
  EXPECT_FALSE(base::PathExists(folder_ + "/b.StormReplay"));
}

}  // namespace
