// The main page's replay messages, answered over real replays copied into
// a Documents folder of the test's own.
#include "app/ui/main_window.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/replay/replay_worker_process.h"
#include "app/replay/user_temp_folder.h"
#include "foundation/directory_tree.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/cef/browser/cef_task.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/json_text.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using app_ui_test::PageBrowser;
using testing_support::ParseJson;
using testing_support::RunPending;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;

class MainWindowReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0u, CreateDirectoryTree(ReplayFolder()));
    base::SetExecutableDirectoryForTesting(program_.path());
  }
  void TearDown() override {
    SetReplayWorkerTimeLimit(kDefaultReplayWorkerCpuLimit);
    RunPending();
    cef_internal::ShutdownTaskRunners();
    base::SetExecutableDirectoryForTesting(saved_program_);
  }

  // The game's folder of one account's multiplayer replays.
  std::string ReplayFolder() const {
    return prefix_.path() +
           "/drive_c/users/tester/Documents/Heroes of the Storm/Accounts/12345678/"
           "2-Hero-1-1234567/Replays/Multiplayer";
  }
  // Copies a shared replay into the replay folder under `name`.
  std::string CopyReplay(const std::string& shared_name, const std::string& name) {
    const std::string bytes =
        testing_support::ReadFile(testing_support::SharedReplaysDir() + "/" + shared_name);
    EXPECT_FALSE(bytes.empty()) << shared_name;
    const std::string path = ReplayFolder() + "/" + name;
    testing_support::WriteFile(path, bytes);
    return path;
  }

  CefRefPtr<CefProcessMessage> Ask(const std::string& name,
                                   const std::vector<std::string>& arguments) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action." + name);
    for (size_t i = 0; i < arguments.size(); ++i) {
      message->GetArgumentList()->SetString(i, arguments[i]);
    }
    const size_t before = browser_->sent.size();
    EXPECT_TRUE(window_->DispatchProcessMessage(browser_, PID_BROWSER, message));
    browser_->WaitForMessages(before + 1);
    EXPECT_EQ(before + 1, browser_->sent.size());
    EXPECT_EQ(message->GetName(), browser_->sent.back()->GetName());
    return browser_->sent.back();
  }

  TempDir prefix_;
  TempDir program_;
  std::string saved_program_ = base::GetExecutableDirectory();
  ScopedEnvVar wine_{"WINEPREFIX", prefix_.path()};
  ScopedEnvVar user_{"USER", "tester"};
  ScopedEnvVar utc_{"TZ", "UTC0"};
  CefRefPtr<CDuzeVuDuzazMainWindow> window_ = new CDuzeVuDuzazMainWindow();
  CefRefPtr<PageBrowser> browser_ = new PageBrowser();
};

TEST_F(MainWindowReplayTest, TheListNamesEveryReplayInTheDocumentsTree) {
  const std::string first = CopyReplay("HanamuraSL1_89566.StormReplay", "a.StormReplay");
  const std::string second = CopyReplay("LostCavernTeamAllLeft1.StormReplay", "b.StormReplay");
  // The page's arguments are not read.
  CefRefPtr<CefProcessMessage> answer = Ask("get_local_video_list", {"whatever", "else"});
  ASSERT_EQ(1u, answer->GetArgumentList()->GetSize());
  const Json::Value list = ParseJson(answer->GetArgumentList()->GetString(0));
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(first, list[0]["localpath"].asString());
  EXPECT_EQ(second, list[1]["localpath"].asString());
  EXPECT_EQ("a", list[0]["label1"].asString());
}

TEST_F(MainWindowReplayTest, AnEmptyReplayFolderGivesTheNullList) {
  CefRefPtr<CefProcessMessage> answer = Ask("get_local_video_list", {});
  EXPECT_EQ("null\n", answer->GetArgumentList()->GetString(0));
}

TEST_F(MainWindowReplayTest, DetailsOfAReplayAreItsDocument) {
  // A name outside any Chinese code page reaches its file all the same.
  const std::string path = CopyReplay("HanamuraSL1_89566.StormReplay", "Zoë 录像 한.StormReplay");
  CefRefPtr<CefProcessMessage> answer = Ask("get_replay_details", {path, "extra"});
  ASSERT_EQ(4u, answer->GetArgumentList()->GetSize());
  EXPECT_FALSE(answer->GetArgumentList()->GetBool(2));
  EXPECT_EQ(path, answer->GetArgumentList()->GetString(3));
  ASSERT_EQ(VTYPE_BOOL, answer->GetArgumentList()->GetType(0));
  EXPECT_TRUE(answer->GetArgumentList()->GetBool(0));
  const Json::Value document = ParseJson(answer->GetArgumentList()->GetString(1));
  EXPECT_EQ(path, document["filename"].asString());
  EXPECT_EQ("Hanamura Temple", document["mapName"].asString());
  EXPECT_EQ(10u, document["playes"].size());
}

TEST_F(MainWindowReplayTest, DetailsThatCannotBeReadAreAnsweredWithTheFailureText) {
  const std::string not_a_replay = ReplayFolder() + "/broken.StormReplay";
  testing_support::WriteFile(not_a_replay, std::string(4096, 'x'));
  const std::string unreadable = ReplayFolder() + "/unreadable.StormReplay";
  testing_support::WriteFile(unreadable, std::string(4096, 'x'));
  ASSERT_EQ(0, chmod(unreadable.c_str(), 0));
  // The third argument says that the file is gone, which the page acts on;
  // nothing else that fails says so.
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* text;
    bool gone;
  };
  const std::vector<Case> cases = {
      {"not an archive", {not_a_replay}, "解析录像文件出错：2", false},
      {"missing file", {ReplayFolder() + "/gone.StormReplay"}, "文件不存在！", true},
      {"its folder gone", {ReplayFolder() + "/gone/a.StormReplay"}, "文件不存在！", true},
      {"no argument", {}, "文件不存在！", false},
  };
  for (const Case& item : cases) {
    CefRefPtr<CefProcessMessage> answer = Ask("get_replay_details", item.arguments);
    ASSERT_EQ(4u, answer->GetArgumentList()->GetSize()) << item.label;
    EXPECT_FALSE(answer->GetArgumentList()->GetBool(0)) << item.label;
    EXPECT_EQ(item.text, answer->GetArgumentList()->GetString(1)) << item.label;
    EXPECT_EQ(item.gone, answer->GetArgumentList()->GetBool(2)) << item.label;
    // A failure's text names no file: the answer does.
    EXPECT_EQ(item.arguments.empty() ? "" : item.arguments[0],
              answer->GetArgumentList()->GetString(3))
        << item.label;
  }
  // A file there that cannot be opened is no gone file (unless the test
  // runs as root, which opens it).
  CefRefPtr<CefProcessMessage> answer = Ask("get_replay_details", {unreadable});
  EXPECT_FALSE(answer->GetArgumentList()->GetBool(2));
}

// A replay that keeps its reader busy (the archive library loops on it)
// holds back no other answer: the others come as they are ready, each
// naming its file. Quitting then abandons the read at once: the loop's
// worker is stopped, and the replay is neither answered nor remembered as
// unreadable, and leaves no work folder.
TEST_F(MainWindowReplayTest, ABusyReaderHoldsBackNoOtherAnswerAndQuittingAbandonsIt) {
  // Far beyond the test's waits: only abandoning ends the read in time.
  const std::chrono::seconds limit(300);
  SetReplayWorkerTimeLimit(limit, limit);
  const std::string loop =
      CopyReplay("damaged/HanamuraSL1_89566-bzip2-loop.StormReplay", "loop.StormReplay");
  const std::string good = CopyReplay("LostCavernTeamAllLeft1.StormReplay", "good.StormReplay");
  const std::string missing = ReplayFolder() + "/missing.StormReplay";
  for (const std::string& path : {loop, good, missing}) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create("tb.action.get_replay_details");
    message->GetArgumentList()->SetString(0, path);
    window_->DispatchProcessMessage(browser_, PID_BROWSER, message);
  }
  browser_->WaitForMessages(2);
  ASSERT_EQ(2u, browser_->sent.size());
  std::map<std::string, bool> parsed;
  for (const auto& answer : browser_->sent) {
    parsed[answer->GetArgumentList()->GetString(3)] = answer->GetArgumentList()->GetBool(0);
  }
  EXPECT_EQ((std::map<std::string, bool>{{good, true}, {missing, false}}), parsed);

  const auto start = std::chrono::steady_clock::now();
  window_->DispatchProcessMessage(browser_, PID_BROWSER,
                                  CefProcessMessage::Create("tb.action.exit"));
  // The window's end waits for its readers.
  window_ = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 10);
  RunPending();
  EXPECT_EQ(2u, browser_->sent.size());
  EXPECT_EQ(std::string::npos,
            testing_support::ReadFile(program_.Child("config/UnreadableReplays.txt")).find(loop));
  for (const std::string& name : testing_support::FolderNames(GetUserTempFolder())) {
    EXPECT_NE(0u, name.rfind("loop.StormReplay", 0)) << name;
  }
}

// A file that could not be read is marked in the lists of later starts, so
// that the page reads it after the others; once it changes or reads well it
// is like any other again.
TEST_F(MainWindowReplayTest, TheListMarksTheFilesThatCouldNotBeReadBefore) {
  const std::string good = CopyReplay("LostCavernTeamAllLeft1.StormReplay", "a.StormReplay");
  const std::string broken = ReplayFolder() + "/b.StormReplay";
  testing_support::WriteFile(broken, std::string(4096, 'x'));
  const auto marks = [&] {
    const Json::Value list =
        ParseJson(Ask("get_local_video_list", {})->GetArgumentList()->GetString(0));
    std::string text;
    for (const Json::Value& item : list) {
      text += item["label1"].asString() + ":" + item.get("damaged", "-").asString() + " ";
    }
    return text;
  };
  EXPECT_EQ("a:- b:- ", marks());
  EXPECT_TRUE(Ask("get_replay_details", {good})->GetArgumentList()->GetBool(0));
  EXPECT_FALSE(Ask("get_replay_details", {broken})->GetArgumentList()->GetBool(0));
  EXPECT_EQ("a:- b:1 ", marks());
  // The memory is a file of the program folder: a later start finds it.
  EXPECT_NE(std::string::npos,
            testing_support::ReadFile(program_.Child("config/UnreadableReplays.txt")).find(broken));

  // The file written again (a new download, say): read in turn again.
  testing_support::WriteFile(broken, std::string(5000, 'y'));
  EXPECT_EQ("a:- b:- ", marks());
  EXPECT_FALSE(Ask("get_replay_details", {broken})->GetArgumentList()->GetBool(0));
  EXPECT_EQ("a:- b:1 ", marks());
  // Replaced by a good replay that reads: forgotten.
  testing_support::WriteFile(broken, testing_support::ReadFile(good));
  EXPECT_TRUE(Ask("get_replay_details", {broken})->GetArgumentList()->GetBool(0));
  EXPECT_EQ("a:- b:- ", marks());
  EXPECT_EQ("", testing_support::ReadFile(program_.Child("config/UnreadableReplays.txt")));
}

// A replay read while its writer was still at it fails and is marked at its
// partial size. Once the watching says it changed, the mark goes at once,
// before the page reads it again, and the complete file then reads.
TEST_F(MainWindowReplayTest, AReplayReadBeforeItWasCompleteLosesItsMarkOnceItChanges) {
  const std::string bytes = testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                      "/LostCavernTeamAllLeft1.StormReplay");
  const std::string path = ReplayFolder() + "/pieces.StormReplay";
  testing_support::WriteFile(path, bytes.substr(0, bytes.size() / 3));
  EXPECT_FALSE(Ask("get_replay_details", {path})->GetArgumentList()->GetBool(0));
  const std::string list = program_.Child("config/UnreadableReplays.txt");
  EXPECT_NE(std::string::npos, testing_support::ReadFile(list).find(path));

  testing_support::WriteFile(path, bytes);
  window_->OnReplayChanged(path);
  EXPECT_EQ("", testing_support::ReadFile(list));
  EXPECT_TRUE(Ask("get_replay_details", {path})->GetArgumentList()->GetBool(0));
  EXPECT_EQ("", testing_support::ReadFile(list));
}

TEST_F(MainWindowReplayTest, AnAnswerWithoutABrowserIsDropped) {
  CopyReplay("LostCavernTeamAllLeft1.StormReplay", "a.StormReplay");
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create("tb.action.get_local_video_list");
  EXPECT_TRUE(window_->DispatchProcessMessage(nullptr, PID_BROWSER, message));
  // A later answer to a real page shows the earlier one has gone through.
  Ask("get_local_video_list", {});
  EXPECT_EQ(1u, browser_->sent.size());
}

TEST_F(MainWindowReplayTest, RenameMovesTheReplayWithinItsFolder) {
  const std::string old_path = CopyReplay("LostCavernTeamAllLeft1.StormReplay", "a.StormReplay");
  const std::string bytes = testing_support::ReadFile(old_path);
  CefRefPtr<CefProcessMessage> answer = Ask("rename_local_video", {old_path, "第一场.v2"});
  const Json::Value result = ParseJson(answer->GetArgumentList()->GetString(0));
  const std::string new_path = ReplayFolder() + "/第一场.v2.StormReplay";
  EXPECT_EQ(0, result["ret"].asInt());
  EXPECT_EQ(old_path, result["orifile"].asString());
  EXPECT_EQ(new_path, result["newfile"].asString());
  EXPECT_EQ("", result["message"].asString());
  EXPECT_FALSE(base::PathExists(old_path));
  EXPECT_EQ(bytes, testing_support::ReadFile(new_path));
}

TEST_F(MainWindowReplayTest, ARefusedRenameLeavesEveryFileAsItWas) {
  const std::string old_path = ReplayFolder() + "/a.StormReplay";
  const std::string other_path = ReplayFolder() + "/b.StormReplay";
  testing_support::WriteFile(old_path, "first");
  testing_support::WriteFile(other_path, "second");
  // A replay outside the replay folder, which a page must not reach.
  const std::string outside = program_.Child("x.StormReplay");
  testing_support::WriteFile(outside, "outside");
  const std::string kFailed = "修改失败，请手动修改";
  const std::string kOutside = "修改失败：只能修改录像文件夹中的录像";
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"onto an existing name", {old_path, "b"}, kFailed},
      {"no title", {old_path}, kFailed},
      {"an empty title", {old_path, ""}, kFailed},
      {"a title that leaves the folder", {old_path, "../b"}, kFailed},
      // Said in plain words: the page drops the row on it.
      {"a missing file", {ReplayFolder() + "/gone.StormReplay", "c"}, "录像文件已不存在"},
      {"no arguments", {}, kOutside},
      {"a replay outside the folder", {outside, "y"}, kOutside},
      {"a path stepping out of the folder",
       {ReplayFolder() + "/../../../../../../../../../../" +
            outside.substr(outside.find_first_not_of('/')),
        "y"},
       kOutside},
      {"a relative path", {"x.StormReplay", "y"}, kOutside},
  };
  for (const Case& item : cases) {
    CefRefPtr<CefProcessMessage> answer = Ask("rename_local_video", item.arguments);
    const Json::Value result = ParseJson(answer->GetArgumentList()->GetString(0));
    EXPECT_EQ(1, result["ret"].asInt()) << item.label;
    EXPECT_EQ(item.message, result["message"].asString()) << item.label;
    EXPECT_EQ("outside", testing_support::ReadFile(outside)) << item.label;
    EXPECT_EQ("first", testing_support::ReadFile(old_path)) << item.label;
    EXPECT_EQ("second", testing_support::ReadFile(other_path)) << item.label;
  }
}

TEST_F(MainWindowReplayTest, DeleteRemovesTheReplayAndReportsWhatCannotGo) {
  const std::string path = CopyReplay("LostCavernTeamAllLeft1.StormReplay", "a.StormReplay");
  Json::Value result =
      ParseJson(Ask("delete_local_video", {path})->GetArgumentList()->GetString(0));
  EXPECT_EQ(0, result["ret"].asInt());
  EXPECT_EQ("", result["message"].asString());
  EXPECT_FALSE(base::PathExists(path));

  // Nothing outside the replay folder is deleted: a page names full paths.
  const std::string outside = program_.Child("x.StormReplay");
  testing_support::WriteFile(outside, "outside");
  const std::string other = program_.Child("config.ini");
  testing_support::WriteFile(other, "other");
  const std::string kOutside = "删除失败：只能删除录像文件夹中的录像";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{path}, "录像文件已不存在"},
      {{}, kOutside},
      {{ReplayFolder()}, kOutside},
      {{outside}, kOutside},
      {{other}, kOutside},
      {{ReplayFolder() + "/../../../../../../../../../../" +
        outside.substr(outside.find_first_not_of('/'))},
       kOutside},
  };
  for (const auto& c : cases) {
    result = ParseJson(Ask("delete_local_video", c.arguments)->GetArgumentList()->GetString(0));
    EXPECT_EQ(1, result["ret"].asInt());
    EXPECT_EQ(c.message, result["message"].asString());
  }
  // The folder was not taken for a file, and nothing outside went.
  EXPECT_TRUE(base::DirectoryExists(ReplayFolder()));
  EXPECT_EQ("outside", testing_support::ReadFile(outside));
  EXPECT_EQ("other", testing_support::ReadFile(other));
}

TEST_F(MainWindowReplayTest, TheDownloadCheckLooksBelowTheProgramFolderAndEchoesTheTexts) {
  ASSERT_EQ(0u, CreateDirectoryTree(program_.Child("download/replays")));
  testing_support::WriteFile(program_.Child("download/replays/x.StormReplay"), "x");
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    bool exists;
    std::string full_path;
  };
  const std::vector<Case> cases = {
      {"present",
       {"第一", "https://例子/x", "download/replays/x.StormReplay"},
       true,
       program_.Child("download/replays/x.StormReplay")},
      {"Windows separators",
       {"a", "b", "download\\replays\\x.StormReplay"},
       true,
       program_.Child("download/replays/x.StormReplay")},
      {"absent",
       {"a", "b", "download/replays/y.StormReplay"},
       false,
       program_.Child("download/replays/y.StormReplay")},
      {"leaving the folder", {"a", "b", "../" + base::BaseName(program_.path())}, false, ""},
      {"no file name", {"a", "b", ""}, false, ""},
      {"no arguments", {}, false, ""},
  };
  for (const Case& item : cases) {
    CefRefPtr<CefProcessMessage> answer = Ask("is_url_already_downloaded", item.arguments);
    CefRefPtr<CefListValue> values = answer->GetArgumentList();
    ASSERT_EQ(4u, values->GetSize()) << item.label;
    ASSERT_EQ(VTYPE_BOOL, values->GetType(0)) << item.label;
    EXPECT_EQ(item.exists, values->GetBool(0)) << item.label;
    EXPECT_EQ(item.arguments.size() > 0 ? item.arguments[0] : "", values->GetString(1))
        << item.label;
    EXPECT_EQ(item.arguments.size() > 1 ? item.arguments[1] : "", values->GetString(2))
        << item.label;
    if (!item.full_path.empty()) {
      EXPECT_EQ(item.full_path, values->GetString(3)) << item.label;
    }
  }
}

}  // namespace
