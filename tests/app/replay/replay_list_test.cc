#include "app/replay/replay_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/replay/replay_document.h"
#include "app/replay/replay_file_enumerator.h"
#include "app/replay/replay_file_ops.h"
#include "app/replay/replay_folder.h"
#include "app/replay/replay_page_name.h"
#include "foundation/directory_tree.h"
#include "foundation/text_encoding.h"
#include "tests/support/json_text.h"
#include "tests/support/private_wine_user.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ParseJson;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;

// "YYYY-MM-DD hh:mm:ss".
bool IsTimeText(const std::string& text) {
  const std::string form = "0000-00-00 00:00:00";
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (form[i] == '0' ? !digit : text[i] != form[i]) return false;
  }
  return true;
}

// A Documents folder of the game inside the test's own Wine prefix.
class ReplayListTest : public ::testing::Test {
 protected:
  std::string Accounts() const { return wine_user_.Documents() + "/Heroes of the Storm/Accounts"; }
  // Writes a small file at `relative` under the accounts folder.
  std::string AddFile(const std::string& relative, const std::string& bytes = "replay") {
    const std::string path = Accounts() + "/" + relative;
    EXPECT_EQ(0u, CreateParentDirectory(path)) << path;
    testing_support::WriteFile(path, bytes);
    return path;
  }
  void AddFolder(const std::string& relative) {
    EXPECT_EQ(0u, CreateDirectoryTree(Accounts() + "/" + relative));
  }
  std::vector<std::string> ListedPaths() {
    std::vector<std::string> paths;
    const Json::Value list = ParseJson(ListReplaysJson(std::string()));
    for (const Json::Value& item : list) paths.push_back(item["localpath"].asString());
    return paths;
  }

  testing_support::PrivateWineUser wine_user_;
  ScopedEnvVar utc_{"TZ", "UTC0"};
};

TEST_F(ReplayListTest, TheReplayFolderIsInTheGamesDocuments) {
  AddFolder("");
  EXPECT_EQ(Accounts(), GetReplayFolder(std::string()));
}

TEST_F(ReplayListTest, AccountsInTurnOrderedByFullPath) {
  const std::string second = AddFile("2-Hero-1-222/Replays/Multiplayer/Alterac Pass.StormReplay");
  const std::string first = AddFile("1-Hero-1-111/Replays/Multiplayer/Zz.StormReplay");
  const Json::Value list = ParseJson(ListReplaysJson(std::string()));
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(first, list[0]["localpath"].asString());
  EXPECT_EQ(first, list[0]["label7x"].asString());
  EXPECT_EQ("1", list[0]["label7"].asString());
  EXPECT_EQ("Zz", list[0]["label1"].asString());
  EXPECT_EQ(second, list[1]["localpath"].asString());
  EXPECT_EQ("2", list[1]["label7"].asString());
  EXPECT_EQ("Alterac Pass", list[1]["mapname"].asString());
}

TEST_F(ReplayListTest, OnlyFilesWithTheExactExtensionAreListed) {
  AddFile("a/lower.stormreplay");
  AddFile("a/upper.STORMREPLAY");
  AddFile("a/replay.StormReplay.bak");
  AddFile("a/notes.txt");
  AddFile("a/StormReplay");
  AddFolder("a/folder.StormReplay");
  const std::string inside = AddFile("a/folder.StormReplay/inside.StormReplay");
  const std::string dots = AddFile("a/a.b.c.StormReplay");
  const std::string hidden = AddFile("a/.StormReplay");
  const std::vector<std::string> expected = {hidden, dots, inside};
  EXPECT_EQ(expected, ListedPaths());

  const Json::Value list = ParseJson(ListReplaysJson(std::string()));
  EXPECT_EQ("", list[0]["label1"].asString());
  EXPECT_EQ("a.b.c", list[1]["label1"].asString());
  EXPECT_EQ("a.b.c", list[1]["mapname"].asString());
}

// The page's order is that of UTF-16 units, in which capitals come before
// small letters and characters beyond U+FFFF (surrogate pairs) come before
// U+E000-U+FFFF, unlike the order of their UTF-8 bytes.
TEST_F(ReplayListTest, OrderIsThatOfUtf16Units) {
  const std::string fullwidth = AddFile("x/\xEF\xBC\xA1.StormReplay");  // U+FF21
  const std::string emoji = AddFile("x/😀.StormReplay");
  const std::string small = AddFile("x/a.StormReplay");
  const std::string capital = AddFile("x/B.StormReplay");
  const std::string chinese = AddFile("x/录像.StormReplay");
  const std::vector<std::string> expected = {capital, small, chinese, emoji, fullwidth};
  EXPECT_EQ(expected, ListedPaths());
}

TEST_F(ReplayListTest, EveryObjectHoldsTheSamePlaceholders) {
  AddFile("1/one.StormReplay");
  AddFile("1/two.StormReplay");
  const std::vector<std::string> keys = {"gametime",  "label1",  "label2",  "label3",  "label4",
                                         "label5",    "label6",  "label7",  "label7x", "lines",
                                         "localpath", "mapname", "maptype", "rplurl",  "version"};
  for (const Json::Value& item : ParseJson(ListReplaysJson(std::string()))) {
    EXPECT_EQ(keys, item.getMemberNames());
    EXPECT_EQ("", item["label2"].asString());
    EXPECT_EQ("", item["label3"].asString());
    EXPECT_EQ("", item["label4"].asString());
    EXPECT_EQ("-1", item["label5"].asString());
    EXPECT_TRUE(IsTimeText(item["label6"].asString())) << item["label6"];
    EXPECT_NE("0000-00-00 00:00:00", item["label6"].asString());
    EXPECT_EQ("", item["rplurl"].asString());
    EXPECT_EQ("images/listbg_01.png", item["maptype"].asString());
    EXPECT_EQ("--:--", item["gametime"].asString());
    EXPECT_EQ("v0.1 dev alpha", item["version"].asString());
    const Json::Value& lines = item["lines"];
    ASSERT_EQ(5u, lines.size());
    for (const Json::Value& line : lines) {
      ASSERT_EQ(2u, line.size());
      for (Json::ArrayIndex i = 0; i < 2; ++i) {
        EXPECT_EQ(i == 0 ? "Player01" : "Player02", line[i]["name"].asString());
        EXPECT_EQ("images/simg_03.jpg", line[i]["img"].asString());
        EXPECT_EQ("0", line[i]["point"].asString());
        EXPECT_EQ("0", line[i]["kill"].asString());
        EXPECT_EQ("0", line[i]["death"].asString());
        EXPECT_EQ(5u, line[i].size());
      }
    }
  }
}

TEST_F(ReplayListTest, NoReplaysGiveNull) {
  EXPECT_EQ("null\n", ListReplaysJson(std::string()));  // no Documents folder at all
  AddFolder("empty/Replays");
  AddFile("empty/notes.txt");
  EXPECT_EQ("null\n", ListReplaysJson(std::string()));
}

TEST_F(ReplayListTest, WithoutTheGameInWineTheDesktopsDocumentsAreUsed) {
  const std::string replay =
      wine_user_.home() + "/Documents/Heroes of the Storm/Accounts/1/x.StormReplay";
  ASSERT_EQ(0u, CreateParentDirectory(replay));
  testing_support::WriteFile(replay, "");
  const std::vector<std::string> expected = {replay};
  EXPECT_EQ(expected, ListedPaths());
}

TEST_F(ReplayListTest, LinksToFilesCountAndLinksToFoldersAreNotFollowed) {
  TempDir elsewhere;
  testing_support::WriteFile(elsewhere.Child("outside.StormReplay"), "x");
  AddFolder("1");
  ASSERT_EQ(0, symlink(elsewhere.Child("outside.StormReplay").c_str(),
                       (Accounts() + "/1/linked.StormReplay").c_str()));
  ASSERT_EQ(0, symlink(elsewhere.path().c_str(), (Accounts() + "/1/folder link").c_str()));
  ASSERT_EQ(0, symlink("nowhere", (Accounts() + "/1/dangling.StormReplay").c_str()));
  // A loop back to the top would never end if links were followed.
  ASSERT_EQ(0, symlink(Accounts().c_str(), (Accounts() + "/1/loop").c_str()));
  const std::vector<std::string> expected = {Accounts() + "/1/linked.StormReplay"};
  EXPECT_EQ(expected, ListedPaths());
}

TEST_F(ReplayListTest, UnreadableFoldersArePassedOver) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string kept = AddFile("open/kept.StormReplay");
  AddFile("closed/hidden.StormReplay");
  ASSERT_EQ(0, chmod((Accounts() + "/closed").c_str(), 0));
  const std::vector<std::string> listed = ListedPaths();
  chmod((Accounts() + "/closed").c_str(), 0700);
  const std::vector<std::string> expected = {kept};
  EXPECT_EQ(expected, listed);
}

TEST_F(ReplayListTest, ADeepTreeIsWalkedWhole) {
  std::string relative;
  for (int level = 0; level < 60; ++level) relative += "d" + std::to_string(level) + "/";
  const std::string deep = AddFile(relative + "deep.StormReplay");
  const std::vector<std::string> expected = {deep};
  EXPECT_EQ(expected, ListedPaths());
}

// A file name is bytes, and the page holds UTF-8 only: a name that is not
// UTF-8 is listed under a name of its own, which reaches that file again
// for a read and a rename and comes back in their answers; names that would
// be shown alike, and a file already holding the name one would be shown
// by, each keep their own file.
TEST_F(ReplayListTest, NamesThatAreNotUtf8ReachTheirFilesAgain) {
  const std::string replay = testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                       "/HanamuraSL1_89566.StormReplay");
  const std::map<std::string, std::string> files = {
      {AddFile("n/bad_\xFF.StormReplay", replay), replay},
      {AddFile("n/bad_\xFE.StormReplay", "two"), "two"},
      // What the second would be shown as, already a file's own name.
      {AddFile("n/bad_\xEF\xBF\xBD~2.StormReplay", "three"), "three"},
      {AddFile("n/\xC3(\x80/deep.StormReplay", "four"), "four"},
      {AddFile("n/plain.StormReplay", "five"), "five"}};

  const std::vector<std::string> listed = ListedPaths();
  ASSERT_EQ(files.size(), listed.size());
  std::map<std::string, std::string> reached;
  for (const std::string& name : listed) {
    EXPECT_TRUE(IsWellFormedUtf8(name)) << name;
    const std::string file = ReplayFileOfPageName(name);
    ASSERT_EQ(1u, files.count(file)) << name;
    EXPECT_EQ(files.at(file), testing_support::ReadFile(file)) << name;
    EXPECT_TRUE(reached.emplace(file, name).second) << name << " reaches a file twice";
  }
  EXPECT_EQ(listed, ListedPaths()) << "a second reading names the files alike";
  EXPECT_EQ(Accounts() + "/n/plain.StormReplay",
            ReplayPageName(Accounts() + "/n/plain.StormReplay"));

  // The replay is read through its name, and its document names it so.
  const std::string name = reached.at(Accounts() + "/n/bad_\xFF.StormReplay");
  std::string text;
  ASSERT_TRUE(ReplayToJson(ReplayFileOfPageName(name), &text)) << text;
  EXPECT_EQ(name, ParseJson(text)["filename"].asString());
  // So is a rename's answer.
  const std::string other = reached.at(Accounts() + "/n/bad_\xFE.StormReplay");
  const Json::Value renamed =
      ParseJson(RenameReplayIn(Accounts(), ReplayFileOfPageName(other), "renamed"));
  EXPECT_EQ(0, renamed["ret"].asInt());
  EXPECT_EQ(other, renamed["orifile"].asString());
  EXPECT_EQ("two", testing_support::ReadFile(Accounts() + "/n/renamed.StormReplay"));
}

// The files behind the listed names, each reached through its name; a name
// that reaches a file twice, or a file not listed, fails the test.
std::map<std::string, std::string> FilesOfListedNames(const std::vector<std::string>& listed) {
  std::map<std::string, std::string> name_of_file;
  for (const std::string& name : listed) {
    EXPECT_TRUE(name_of_file.emplace(ReplayFileOfPageName(name), name).second)
        << name << " reaches a file another name reaches";
  }
  return name_of_file;
}

// A name given to a file not named in UTF-8 holds only while that file is
// there and no file bears the name itself: a file copied in under the very
// name is listed under it, the other file then under a name of its own,
// and a name whose file the client deleted reaches the file that takes the
// name next.
TEST_F(ReplayListTest, APageNameNeverStandsForTwoFilesNorOutlivesItsFile) {
  // The client deletes the file behind a name, then renames another file
  // to the name that file was shown by: the name now reaches that one.
  const std::string gone = AddFile("m/bad_\xFE.StormReplay", "fe");
  const std::string good = AddFile("m/good.StormReplay", "good");
  const std::string shown = Accounts() + "/m/bad_\xEF\xBF\xBD.StormReplay";
  ASSERT_EQ(shown, FilesOfListedNames(ListedPaths()).at(gone));
  EXPECT_EQ(0, ParseJson(DeleteReplayIn(Accounts(), ReplayFileOfPageName(shown)))["ret"].asInt());
  EXPECT_NE(0, access(gone.c_str(), F_OK));
  const Json::Value renamed =
      ParseJson(RenameReplayIn(Accounts(), ReplayFileOfPageName(good), "bad_\xEF\xBF\xBD"));
  ASSERT_EQ(0, renamed["ret"].asInt()) << renamed["message"].asString();
  ASSERT_EQ(shown, renamed["newfile"].asString());
  EXPECT_EQ(shown, ReplayFileOfPageName(shown));
  const Json::Value again =
      ParseJson(RenameReplayIn(Accounts(), ReplayFileOfPageName(shown), "good again"));
  EXPECT_EQ(0, again["ret"].asInt()) << again["message"].asString();
  EXPECT_EQ("good", testing_support::ReadFile(Accounts() + "/m/good again.StormReplay"));

  // Files copied in that bear, byte for byte, the names two others are
  // shown by: every file has a row of its own, and those two bear theirs.
  const std::string fe = AddFile("n/bad_\xFE.StormReplay", "fe");
  const std::string ff = AddFile("n/bad_\xFF.StormReplay", "ff");
  ASSERT_EQ(3u, ListedPaths().size());
  const std::string owner = ReplayFileOfPageName(Accounts() + "/n/bad_\xEF\xBF\xBD.StormReplay");
  ASSERT_TRUE(owner == fe || owner == ff) << owner;
  // A rename to the name the list shows one of them by is refused.
  const std::string other = AddFile("n/other.StormReplay", "other");
  const Json::Value refused = ParseJson(RenameReplayIn(Accounts(), other, "bad_\xEF\xBF\xBD"));
  EXPECT_EQ(1, refused["ret"].asInt());
  EXPECT_EQ(kReplayNameShownText, refused["message"].asString());
  EXPECT_EQ("other", testing_support::ReadFile(other));
  ASSERT_EQ(0, unlink(other.c_str()));
  const std::string literal = AddFile("n/bad_\xEF\xBF\xBD.StormReplay", "literal");
  // Named for the page before any listing (a new replay's notice): the
  // name is its own, and the file it stood for is told, to be listed anew.
  std::string displaced;
  EXPECT_EQ(literal, ReplayPageName(literal, &displaced));
  EXPECT_EQ(owner, displaced);
  EXPECT_EQ(owner, ReplayFileOfPageName(literal)) << "until the folder is listed anew";
  const std::string literal_second = AddFile("n/bad_\xEF\xBF\xBD~2.StormReplay", "literal 2");
  const std::map<std::string, std::string> files = {
      {fe, "fe"}, {ff, "ff"}, {literal, "literal"}, {literal_second, "literal 2"}};
  std::vector<std::string> listed = ListedPaths();
  ASSERT_EQ(files.size() + 1, listed.size());
  std::map<std::string, std::string> name_of_file = FilesOfListedNames(listed);
  for (const auto& [file, bytes] : files) {
    ASSERT_EQ(1u, name_of_file.count(file)) << file << " has no row";
    EXPECT_EQ(bytes, testing_support::ReadFile(ReplayFileOfPageName(name_of_file[file])));
  }
  EXPECT_EQ(literal, name_of_file[literal]);
  EXPECT_EQ(literal_second, name_of_file[literal_second]);
  EXPECT_EQ(literal, ReplayPageName(literal, &displaced));
  EXPECT_EQ("", displaced);

  // A file gone outside the client takes its name with it too.
  const std::string ff_name = name_of_file[ff];
  ASSERT_EQ(0, unlink(ff.c_str()));
  const std::string taker = AddFile(ff_name.substr(Accounts().size() + 1), "taker");
  EXPECT_EQ(taker, ReplayFileOfPageName(ff_name));
  listed = ListedPaths();
  name_of_file = FilesOfListedNames(listed);
  EXPECT_EQ(files.size() + 1, listed.size());
  EXPECT_EQ(taker, name_of_file.at(taker));

  // A file may take the name it is shown by as its own.
  const std::string unnamed = AddFile("o/bad_\xFD.StormReplay", "fd");
  const std::string unnamed_name = FilesOfListedNames(ListedPaths()).at(unnamed);
  const Json::Value own =
      ParseJson(RenameReplayIn(Accounts(), ReplayFileOfPageName(unnamed_name), "bad_\xEF\xBF\xBD"));
  EXPECT_EQ(0, own["ret"].asInt()) << own["message"].asString();
  EXPECT_EQ(unnamed_name, own["newfile"].asString());
  EXPECT_EQ("fd", testing_support::ReadFile(unnamed_name));
}

TEST(ReplayListTextTest, TheStyledWritersText) {
  const std::vector<ReplayFileEntry> files = {{"/D/Accounts/1/a.b.StormReplay",
                                               "2024-01-02 03:04:05", false,
                                               "/D/Accounts/1/a.b.StormReplay"}};
  const std::string text = BuildReplayListJson(files);
  EXPECT_EQ(0u, text.find("[\n"
                          "   {\n"
                          "      \"gametime\" : \"--:--\",\n"
                          "      \"label1\" : \"a.b\",\n"
                          "      \"label2\" : \"\",\n"
                          "      \"label3\" : \"\",\n"
                          "      \"label4\" : \"\",\n"
                          "      \"label5\" : \"-1\",\n"
                          "      \"label6\" : \"2024-01-02 03:04:05\",\n"
                          "      \"label7\" : \"1\",\n"
                          "      \"label7x\" : \"/D/Accounts/1/a.b.StormReplay\",\n"
                          "      \"lines\" : [\n"))
      << text;
  EXPECT_EQ("]\n", text.substr(text.size() - 2));
  EXPECT_EQ("null\n", BuildReplayListJson({}));
}

TEST(ReplayFileEnumeratorTest, AMissingFolderHasNoReplays) {
  TempDir dir;
  EXPECT_TRUE(EnumerateReplayFiles(dir.Child("missing")).empty());
  EXPECT_TRUE(EnumerateReplayFiles("").empty());
  testing_support::WriteFile(dir.Child("file.StormReplay"), "");
  EXPECT_TRUE(EnumerateReplayFiles(dir.Child("file.StormReplay")).empty());
  EXPECT_EQ(1u, EnumerateReplayFiles(dir.path() + "/").size());
}

}  // namespace
