/*
 * Exercises tb_query_binding::Handler, which takes page queries of the form "Name:argument", runs
 * the command registered for the exact name and answers through the router callback once. Dialog
 * commands go through a FileDialogs object. FakeDialogs records each request and holds its
 * callback, so a test decides when and how the user dismisses the dialog; only then may the query
 * be answered. The fixture's Ask checks that the query was taken, and Answer also pumps the main
 * loop until one answer arrives. Cases cover argument splitting, file existence, the cipher and
 * Base64 commands, and where the folder chooser starts.
 */
#include "web/browser/query_command_handler.h"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "platform/cef/browser/cef_task.h"
#include "tests/platform/cef/common/fake_browser.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "tests/web/browser/recording_query_callback.h"

namespace {

using tb_query_binding::DialogCallback;
using tb_query_binding::FileDialogMode;
using tb_query_binding::FileDialogs;
using tb_query_binding::Handler;
using testing_support::PumpUntil;

// Expected failure texts; each quotes the argument shape its command wants, with fields separated
// by "|".
constexpr char kOpenFileError[] = "参数错误：“标题|默认路径|”。";
constexpr char kSelectPathError[] = "参数错误：“标题|默认路径”。";

// Remembers each dialog asked for and lets the test dismiss it.
class FakeDialogs : public FileDialogs {
 public:
  // One dialog request; folder marks the folder chooser, whose mode and accept types keep their
  // defaults.
  struct Shown {
    bool folder = false;
    FileDialogMode mode = tb_query_binding::FILE_DIALOG_OPEN;
    std::string title;
    std::string default_path;  // the start folder of a folder chooser
    std::vector<std::string> accept_types;
  };

  void RunFileDialog(CefRefPtr<CefBrowser>, FileDialogMode mode, const std::string& title,
                     const std::string& default_path, const std::vector<std::string>& accept_types,
                     CefRefPtr<DialogCallback> callback) override {
    shown.push_back({false, mode, title, default_path, accept_types});
    // Only the latest callback is kept, so a test dismisses each dialog before the next one is
    // asked for.
    file_callback = callback;
  }
  void SelectFolder(CefRefPtr<CefBrowser>, const std::string& title,
                    const std::string& start_folder,
                    std::function<void(const std::string&)> done) override {
    Shown s;
    s.folder = true;
    s.title = title;
    s.default_path = start_folder;
    shown.push_back(s);
    // Kept so the test can end the chooser later, with an empty string standing for a cancel.
    folder_done = std::move(done);
  }

  std::vector<Shown> shown;
  CefRefPtr<DialogCallback> file_callback;
  std::function<void(const std::string&)> folder_done;
};

class QueryCommandHandlerTest : public ::testing::Test {
 protected:
  QueryCommandHandlerTest() {
    // The raw pointer is taken before the unique_ptr moves into the handler, which then owns the
    // dialogs; dialogs_ is valid only as long as handler_ lives.
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs_ = dialogs.get();
    // The HTTP tests pass a transfer time-out in milliseconds in this same argument position.
    handler_ = std::make_unique<Handler>(std::move(dialogs), 2000);
  }
  void TearDown() override { cef_internal::ShutdownTaskRunners(); }

  // The answer to `request`, waited for when it comes later; no answer
  // (and a failed test) when the handler declined it.
  CefRefPtr<RecordingQueryCallback> Ask(const std::string& request) {
    CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
    // OnQuery returns true when the handler takes the query; the answer may come at once, or later
    // from a task or a dialog.
    EXPECT_TRUE(handler_->OnQuery(browser_, nullptr, 1, request, false, callback.get())) << request;
    return callback;
  }
  QueryAnswer Answer(const std::string& request) {
    CefRefPtr<RecordingQueryCallback> callback = Ask(request);
    // PumpUntil runs the main loop until the predicate holds, so answers posted back arrive; the
    // count check after it then catches a second answer.
    EXPECT_TRUE(PumpUntil([&] { return callback->count() > 0; })) << request;
    EXPECT_EQ(1u, callback->count()) << request;
    // When nothing came, a default QueryAnswer is returned so the test reads empty fields instead
    // of indexing an empty vector.
    return callback->count() ? callback->answers()[0] : QueryAnswer();
  }

  CefRefPtr<FakeBrowser> browser_ = new FakeBrowser(3);
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<Handler> handler_;
};

TEST_F(QueryCommandHandlerTest, EveryCommandIsTakenAndAnsweredOnce) {
  const char* commands[] = {"getUrl",           "postUrl",     "postFile",      "OpenFile",
                            "OpenMultipleFile", "SaveFile",    "SelectPath",    "isFileExist",
                            "EncryptData",      "DecryptData", "Base64Encrypt", "Base64Dncrypt"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const size_t dialogs_before = dialogs_->shown.size();
    CefRefPtr<RecordingQueryCallback> callback = Ask(std::string(command) + ":");
    // Either an answer comes or a dialog is up waiting for the user.
    EXPECT_TRUE(PumpUntil(
        [&] { return callback->count() > 0 || dialogs_->shown.size() > dialogs_before; }));
    if (dialogs_->shown.size() > dialogs_before) {
      // Dismissing with no files and cancelling the folder chooser let the dialog commands answer,
      // so every command ends with exactly one answer.
      if (dialogs_->file_callback) dialogs_->file_callback->OnFileDialogDismissed({});
      if (dialogs_->folder_done) dialogs_->folder_done("");
      // Cleared so a later command's dialog is not mistaken for this one's.
      dialogs_->file_callback = nullptr;
      dialogs_->folder_done = nullptr;
    }
    EXPECT_EQ(1u, callback->count());
  }
}

TEST_F(QueryCommandHandlerTest, UnknownAndMiscasedNamesAreDeclined) {
  // Names must match exactly, case included. An empty request, a bare colon, a space before the
  // colon and a leading space all return false with no answer, leaving the query to other
  // handlers.
  for (const char* request : {"geturl:http://127.0.0.1/", "GETURL:x", "selectpath:t", "nothing:x",
                              "", ":", "Base64Encrypt :x", " isFileExist:/"}) {
    CefRefPtr<RecordingQueryCallback> callback = new RecordingQueryCallback();
    EXPECT_FALSE(handler_->OnQuery(browser_, nullptr, 1, request, false, callback.get()))
        << request;
    EXPECT_EQ(0u, callback->count());
  }
}

TEST_F(QueryCommandHandlerTest, TheFirstRegistrationOfANameWins) {
  int replaced = 0;
  // Registering a name that is already built in has no effect: the built-in isFileExist still
  // answers and the replacement is never called.
  handler_->RegisterCommand("isFileExist", [&](auto&&...) { ++replaced; });
  handler_->RegisterCommand(
      "extra", [](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, const std::string& request,
                  bool, CefRefPtr<CefMessageRouterBrowserSide::Callback> cb) {
        // The command receives the whole request, name included, so the answer is "extra saw
        // extra:1".
        cb->Success("extra saw " + request);
      });
  EXPECT_EQ("{ret:false}", Answer("isFileExist:/no/such/thing").text);
  EXPECT_EQ(0, replaced);
  EXPECT_EQ("extra saw extra:1", Answer("extra:1").text);
}

TEST_F(QueryCommandHandlerTest, ANameWithoutColonHasAnEmptyArgument) {
  // Without a colon the whole request is the name and the argument is empty. isFileExist of "" is
  // false, Base64 of nothing is the empty string, and SelectPath rejects the empty argument before
  // any dialog.
  EXPECT_EQ("{ret:false}", Answer("isFileExist").text);
  EXPECT_EQ("{ret:true,result:\"\"}", Answer("Base64Encrypt").text);
  const QueryAnswer select = Answer("SelectPath");
  EXPECT_FALSE(select.success);
  EXPECT_EQ(kSelectPathError, select.text);
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(QueryCommandHandlerTest, OpenFileSplitsItsArgument) {
  // OpenFile reads title, default path, then one accept type per remaining field; leading empty
  // fields are dropped before counting.
  const struct {
    const char* argument;
    bool shown;
    const char* title;
    const char* default_path;
    std::vector<std::string> accept_types;
  } cases[] = {
      {"t|p|", true, "t", "p", {""}},
      {"t|p|text/*|.log", true, "t", "p", {"text/*", ".log"}},
      {"|t|p|.x", true, "t", "p", {".x"}},
      {"||t|p|.x", true, "t", "p", {".x"}},
      {"t||", true, "t", "", {""}},
      {"标题|/路径|", true, "标题", "/路径", {""}},
      {"t|p", false, "", "", {}},
      {"t", false, "", "", {}},
      {"", false, "", "", {}},
      {"|||", false, "", "", {}},
  };
  // Traced: "||t|p|.x" drops two empty fields, leaving t, p and .x. "t|p|" keeps one empty accept
  // type. "t|p" has too few fields, and "|||" has nothing left after dropping, so both are
  // refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    dialogs_->shown.clear();
    CefRefPtr<RecordingQueryCallback> callback = Ask(std::string("OpenFile:") + c.argument);
    if (!c.shown) {
      EXPECT_TRUE(dialogs_->shown.empty());
      ASSERT_EQ(1u, callback->count());
      EXPECT_FALSE(callback->answers()[0].success);
      // A refused argument answers at once as a failure with code 0, and no dialog opens.
      EXPECT_EQ(0, callback->answers()[0].code);
      EXPECT_EQ(kOpenFileError, callback->answers()[0].text);
      continue;
    }
    ASSERT_EQ(1u, dialogs_->shown.size());
    // The answer waits for the user, so nothing has come yet while the dialog is up.
    EXPECT_EQ(0u, callback->count()) << "answered before the dialog ended";
    const FakeDialogs::Shown& shown = dialogs_->shown[0];
    EXPECT_EQ(tb_query_binding::FILE_DIALOG_OPEN, shown.mode);
    EXPECT_EQ(c.title, shown.title);
    EXPECT_EQ(c.default_path, shown.default_path);
    EXPECT_EQ(c.accept_types, shown.accept_types);
  }
}

TEST_F(QueryCommandHandlerTest, FileDialogsAnswerWhenDismissed) {
  const struct {
    const char* request;
    FileDialogMode mode;
    const char* title;
    const char* default_path;
    std::vector<std::string> chosen;
    bool success;
    const char* answer;
  } cases[] = {
      {"OpenFile:t|p|",
       tb_query_binding::FILE_DIALOG_OPEN,
       "t",
       "p",
       {"/a b/c.txt"},
       true,
       "/a b/c.txt"},
      {"OpenFile:t|p|", tb_query_binding::FILE_DIALOG_OPEN, "t", "p", {}, false, "用户取消"},
      {"OpenMultipleFile:ignored",
       tb_query_binding::FILE_DIALOG_OPEN_MULTIPLE,
       "My Open Multiple Dialog",
       "",
       {"/x/1.log", "/x/2.log", "/x/文件.patch"},
       true,
       "/x/1.log|/x/2.log|/x/文件.patch"},
      {"OpenMultipleFile:",
       tb_query_binding::FILE_DIALOG_OPEN_MULTIPLE,
       "My Open Multiple Dialog",
       "",
       {},
       false,
       "用户取消"},
      {"SaveFile:ignored",
       tb_query_binding::FILE_DIALOG_SAVE,
       "My Save Dialog",
       "test.txt",
       {"/x/test.txt"},
       true,
       "/x/test.txt"},
  };
  // OpenMultipleFile and SaveFile ignore their argument and use fixed titles, e.g. "My Save
  // Dialog" starting at test.txt; OpenFile takes its title and path from the argument.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    dialogs_->shown.clear();
    CefRefPtr<RecordingQueryCallback> callback = Ask(c.request);
    ASSERT_EQ(1u, dialogs_->shown.size());
    EXPECT_EQ(c.mode, dialogs_->shown[0].mode);
    EXPECT_EQ(c.title, dialogs_->shown[0].title);
    EXPECT_EQ(c.default_path, dialogs_->shown[0].default_path);
    if (c.mode != tb_query_binding::FILE_DIALOG_OPEN) {
      EXPECT_EQ((std::vector<std::string>{"text/*", ".log", ".patch"}),
                dialogs_->shown[0].accept_types);
    }
    // Chosen paths are joined with "|" in the success text, e.g. three files become
    // "/x/1.log|/x/2.log|/x/文件.patch"; an empty list is a cancel and answers as a failure with the
    // cancel text.
    dialogs_->file_callback->OnFileDialogDismissed(c.chosen);
    // A second word from the dialog reaches nobody.
    dialogs_->file_callback->OnFileDialogDismissed({"/late"});
    // The late second dismissal left the count at one.
    ASSERT_EQ(1u, callback->count());
    const QueryAnswer answer = callback->answers()[0];
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(0, answer.code);
    EXPECT_EQ(c.answer, answer.text);
  }
}

TEST_F(QueryCommandHandlerTest, SelectPathSplitsItsArgument) {
  const struct {
    const char* argument;
    bool shown;
    const char* title;
  } cases[] = {
      {"t", true, "t"}, {"|t", true, "t"}, {"t|/tmp", true, "t"}, {"选择目录|", true, "选择目录"},
      {"", false, ""},  {"|", false, ""},  {"a|b|c", false, ""},  {"a||", false, ""},
  };
  // SelectPath takes a title and at most one folder. "|t" drops the empty leading field, and a
  // trailing empty folder as in "选择目录|" is accepted. "a|b|c" and "a||" have one field too many,
  // and "" or "|" leave no title, so these are refused before any dialog.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    dialogs_->shown.clear();
    CefRefPtr<RecordingQueryCallback> callback = Ask(std::string("SelectPath:") + c.argument);
    if (!c.shown) {
      EXPECT_TRUE(dialogs_->shown.empty());
      ASSERT_EQ(1u, callback->count());
      EXPECT_FALSE(callback->answers()[0].success);
      EXPECT_EQ(0, callback->answers()[0].code);
      EXPECT_EQ(kSelectPathError, callback->answers()[0].text);
      continue;
    }
    ASSERT_EQ(1u, dialogs_->shown.size());
    EXPECT_TRUE(dialogs_->shown[0].folder);
    EXPECT_EQ(c.title, dialogs_->shown[0].title);
    // Ends each chooser as cancelled so the next case starts with no pending dialog.
    dialogs_->folder_done("");
  }
}

// Without a folder from the page the chooser opens where a player looks for
// the game: the drive_c of the game's Wine prefix, else the home folder.
TEST_F(QueryCommandHandlerTest, SelectPathStartsWhereThePageLastSaidElseWhereTheGameLikelyIs) {
  // HOME points at a fresh temporary folder and WINEPREFIX is unset, so the prefix looked for is
  // ~/.wine under that home, and the test decides whether it exists.
  testing_support::TempDir home;
  testing_support::TempDir named;
  testing_support::ScopedEnvVar home_var("HOME", home.path());
  testing_support::ScopedEnvVar prefix_var("WINEPREFIX", nullptr);
  const std::string drive_c = home.Child(".wine/drive_c");
  const struct {
    const char* what;
    bool prefix;  // ~/.wine/drive_c exists
    std::string argument;
    std::string start;
    std::string chosen;  // empty: cancelled
  } steps[] = {
      {"no prefix", false, "t", home.path(), ""},
      {"a prefix", true, "t|", drive_c, "/chosen/一"},
      {"named", true, "t|" + named.path(), named.path(), ""},
      // The chosen folder never becomes the start; the named one stays.
      {"named before", true, "t", named.path(), "/chosen/二"},
      {"unnamed", true, "t|", drive_c, ""},
      {"named but gone", true, "t|" + named.Child("gone"), drive_c, ""},
  };
  // Steps run in order against one handler. A folder named by an earlier step stays the start for
  // a later step that gives only a title ("t"), until a step with "t|" and nothing after resets
  // it. A named folder that does not exist falls back to drive_c.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.prefix) {
      // drive_c is created once a step needs it and then stays; CreateDirectoryTree returns 0 on
      // success here.
      ASSERT_EQ(0u, CreateDirectoryTree(drive_c));
    }
    dialogs_->shown.clear();
    CefRefPtr<RecordingQueryCallback> callback = Ask("SelectPath:" + step.argument);
    ASSERT_EQ(1u, dialogs_->shown.size());
    EXPECT_EQ(step.start, dialogs_->shown[0].default_path);
    EXPECT_EQ(0u, callback->count());
    // Cancelled and chosen folders both answer as success, with the chosen path or empty text.
    dialogs_->folder_done(step.chosen);
    ASSERT_EQ(1u, callback->count());
    // A cancelled folder chooser is a success with no folder.
    EXPECT_TRUE(callback->answers()[0].success);
    EXPECT_EQ(step.chosen, callback->answers()[0].text);
  }
}

TEST_F(QueryCommandHandlerTest, IsFileExistFindsFilesAndFolders) {
  testing_support::TempDir dir;
  // A non-ASCII file name checks that the path reaches the existence test unaltered.
  testing_support::WriteFile(dir.Child("文件.txt"), "x");
  const struct {
    std::string path;
    const char* answer;
  } cases[] = {
      {dir.Child("文件.txt"), "{ret:true}"},
      {dir.path(), "{ret:true}"},
      {dir.Child("missing"), "{ret:false}"},
      {"", "{ret:false}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // isFileExist answers success for both results; the boolean lives in the answer text, not in
    // success.
    const QueryAnswer answer = Answer("isFileExist:" + c.path);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(c.answer, answer.text);
  }
}

TEST_F(QueryCommandHandlerTest, CipherCommands) {
  // Inputs of 254 and 255 bytes sit on either side of the input limit: 254 enciphers, while 255
  // answers ret:false with an empty result.
  const std::string text254(254, 'a');
  const std::string text255(255, 'a');
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      // RC4 under the client's key of "hello" and its terminating zero;
      // bytes that are not UTF-8 come back as U+FFFD.
      {"EncryptData:hello",
       "{ret:true,result:\"E\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\x01\"}"},
      {"EncryptData:abc", "{ret:true,result:\"L\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"}"},
      // Only the text before a zero byte is enciphered.
      {std::string("EncryptData:abc\0def", 19),
       "{ret:true,result:\"L\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"}"},
      {"EncryptData:" + text255, "{ret:false,result:\"\"}"},
      // The terminating zero alone is enciphered.
      {"EncryptData:", "{ret:true,result:\"-\"}"},
      {"DecryptData:abc", "{ret:true,result:\"L\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 40));
    const QueryAnswer answer = Answer(c.request);
    // Every cipher answer succeeds at the query level, the over-long case included; ret inside the
    // text carries the outcome.
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(c.answer, answer.text);
  }
  const QueryAnswer longest = Answer("EncryptData:" + text254);
  // Only the prefix is checked, since the enciphered bytes are not fixed in this test.
  EXPECT_EQ(0u, longest.text.rfind("{ret:true,result:\"", 0)) << longest.text;

  // Far longer than the result area the cipher text once had to fit in:
  // the whole deciphered text comes back.
  const QueryAnswer long_decrypt = Answer("DecryptData:" + std::string(300, 'a'));
  EXPECT_EQ(0u, long_decrypt.text.rfind("{ret:true,result:\"", 0)) << long_decrypt.text;
  // The text for a 300-byte input is longer than 300 bytes, the JSON wrapper plus a result that is
  // not cut short.
  EXPECT_GT(long_decrypt.text.size(), 300u);
}

TEST_F(QueryCommandHandlerTest, Base64Commands) {
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {"Base64Encrypt:hello", "{ret:true,result:\"aGVsbG8=\"}"},
      {"Base64Encrypt:中文", "{ret:true,result:\"5Lit5paH\"}"},
      {std::string("Base64Encrypt:a\0b", 17), "{ret:true,result:\"YQBi\"}"},
      {"Base64Encrypt:a|b:c", "{ret:true,result:\"YXxiOmM=\"}"},
      {"Base64Dncrypt:aGVsbG8=", "{ret:true,result:\"hello\"}"},
      {"Base64Dncrypt:5Lit5paH", "{ret:true,result:\"中文\"}"},
      // Zero bytes are kept; bytes that are not UTF-8 become U+FFFD.
      {"Base64Dncrypt:YQBi", std::string("{ret:true,result:\"a\0b\"}", 23)},
      {"Base64Dncrypt:/w==", "{ret:true,result:\"\xef\xbf\xbd\"}"},
      // Short last groups read as padded, and characters outside the
      // alphabet (bytes far beyond it among them) as zero bits.
      {"Base64Dncrypt:QQ", "{ret:true,result:\"A\"}"},
      {"Base64Dncrypt:QUI", "{ret:true,result:\"AB\"}"},
      {"Base64Dncrypt:\x7f\x7f\x7f\x7f", std::string("{ret:true,result:\"\0\0\0\"}", 23)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const QueryAnswer answer = Answer(c.request);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(c.answer, answer.text);
  }
  // Every byte value, in long runs, with no short last group spared.
  std::string hostile;
  for (int round = 0; round < 3; ++round) {
    // Bytes run from 255 down to 0, three times over, so every byte value appears, zero and those
    // outside the Base64 alphabet included.
    for (int byte = 255; byte >= 0; --byte) hostile += static_cast<char>(byte);
  }
  // The text is 768 bytes long. Cuts at 768, 767 and 766 leave a last group of 0, 3 and 2
  // characters, and 1 leaves a single byte; each must still give a successful answer.
  for (size_t cut : {hostile.size(), hostile.size() - 1, hostile.size() - 2, size_t{1}}) {
    const QueryAnswer answer = Answer("Base64Dncrypt:" + hostile.substr(0, cut));
    // Only the success prefix is checked; the decoded bytes are not compared.
    EXPECT_EQ(0u, answer.text.rfind("{ret:true,result:\"", 0));
  }
}

}  // namespace
