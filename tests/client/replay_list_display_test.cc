// The main page's replay list and details with the real client and pages:
// replays whose files went while the client ran, names holding
// bidirectional controls, a replay read without a map title, the caption's
// control names, the order at each start and the pages' fonts.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/main_window.h"
#include "foundation/directory_tree.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_geometry.h"
#include "tests/client/client_page_driver.h"
#include "tests/client/in_process_client.h"
#include "tests/support/program_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server_input.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadFile;
using testing_support::WriteFile;

std::string Row(const std::string& name) {
  return "document.querySelector('#replay-list .row[data-path*=\"" + name + "\"]')";
}

std::string DetailButton(const std::string& label) {
  return "[...document.querySelectorAll('#detail .detail-actions button')].find(b => "
         "b.innerText.includes('" +
         label + "'))";
}

// The client with replays of its own in the game's folder, each test on a
// main window of its own that reads them.
class ReplayListDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = StartClientWithReplayFolder();
    ASSERT_TRUE(app_);
  }

  void TearDown() override {
    CloseMainWindow();
    for (const std::string& path : replays_) unlink(path.c_str());
  }

  void CloseMainWindow() { CloseLastMainWindow(main_); }

  // A shared replay copied into the account folder under `name`; its path.
  std::string AddReplay(const std::string& shared, const std::string& name) {
    return CopySharedReplay(shared, name, &replays_);
  }

  // More names for the file at `path` (hard links), "<prefix> <n>" for n in
  // [first, first + count); their paths.
  std::vector<std::string> LinkReplay(const std::string& path, const std::string& prefix, int first,
                                      int count) {
    std::vector<std::string> paths;
    for (int n = first; n < first + count; ++n) {
      char number[16];
      snprintf(number, sizeof number, "%03d", n);
      replays_.push_back(ReplayFolder() + "/" + prefix + " " + number + ".StormReplay");
      EXPECT_EQ(0, link(path.c_str(), replays_.back().c_str())) << replays_.back();
      paths.push_back(replays_.back());
    }
    return paths;
  }

  // The main window's frame on the screen.
  win::RECT Frame() {
    win::RECT frame{};
    EXPECT_TRUE(win::GetWindowRect(main_->hwnd(), &frame));
    return frame;
  }

  // Moves the pointer onto the middle of the element `element` (a script
  // expression), `nudge` pixels to the right, as a user moves it, from a few
  // pixels to its left. The page may take the two moves as one: a pointer
  // brought back to where it last stood has not moved for it.
  void PointAt(WebKitWebView* view, const std::string& element, int nudge = 0) {
    const std::string centre =
        EvaluateScript(view, "(() => { const r = (" + element +
                                 ").getBoundingClientRect(); return Math.round(r.left + r.width "
                                 "/ 2) + ' ' + Math.round(r.top + r.height / 2); })()");
    const size_t space = centre.find(' ');
    ASSERT_NE(std::string::npos, space) << centre;
    const win::RECT frame = Frame();
    const int x = frame.left + std::stoi(centre.substr(0, space)) + nudge;
    const int y = frame.top + std::stoi(centre.substr(space + 1));
    testing_support::Xdotool("mousemove --sync " + std::to_string(x - 3) + " " + std::to_string(y));
    testing_support::Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
  }

  // A main window of its own (whatever window ran goes first, as at the
  // next start), its list read and every row filled (or, with `filled`
  // false, the list read).
  WebKitWebView* ShowMainPage(bool filled = true) {
    PumpUntil([&] { return app_->main_window() != nullptr; });
    main_ = app_->main_window();
    if (main_ && win::IsWindow(main_->hwnd())) {
      PumpUntil([&] { return win::IsWindowVisible(main_->hwnd()) && main_->GetPageBrowser(); });
      CloseMainWindow();
    }
    main_ = CreateMainWindow();
    if (!main_) return nullptr;
    main_->ShowWindow(win::SW_HIDE);
    if (!PumpUntil([&] {
          CefRefPtr<CSplashWindow> splash = main_->splash();
          return win::IsWindowVisible(main_->hwnd()) && main_->GetPageBrowser() &&
                 (!splash || splash->ended());
        })) {
      return nullptr;
    }
    WebKitWebView* view = main_->GetPageBrowser()->GetHost()->GetWebView();
    if (!PageBecomes(
            view,
            "MainPage.state.listStatus === 'ready' && MainPage.state.rows.length >= " +
                std::to_string(replays_.size()) +
                (filled ? " && MainPage.state.rows.every((r) => MainPage.isFilled(r))" : ""))) {
      ADD_FAILURE() << EvaluateScript(view, "document.body.innerText");
      return nullptr;
    }
    return view;
  }

  static CefRefPtr<client_app> app_;
  CefRefPtr<CDuzeVuDuzazMainWindow> main_;
  std::vector<std::string> replays_;
};

CefRefPtr<client_app> ReplayListDisplayTest::app_;

// Replays deleted or renamed outside the client while it runs: each action
// on one (play, rename, delete, upload, its details read again) says that the
// file no longer exists and takes its row out of the list, and a file renamed
// outside comes back under its new name.
TEST_F(ReplayListDisplayTest, ActionsOnReplaysThatAreGoneSaySoAndDropTheirRows) {
  for (const char* name : {"去播放", "去改名", "去删除", "去上传", "去详情"}) {
    AddReplay("HanamuraSL1_89566", std::string(name) + " 89566");
  }
  const std::string moved = AddReplay("SilverCity1_85267", "改名前 85267");
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  replays_.push_back(ReplayFolder() + "/改名后 85267.StormReplay");
  ASSERT_EQ(0, rename(moved.c_str(), replays_.back().c_str()));

  const std::string toasts = "document.getElementById('toasts').innerText";
  // Chooses the row, then takes its file away: each action meets a file
  // gone since the list was read (reading the folder again, as the page does
  // after the first, would drop them all at once).
  const auto choose = [&](const std::string& name) {
    // The reading of the folder the last gone file asked for comes first:
    // it would drop this row too once its file is taken.
    if (!PageBecomes(view, "!MainPage.state.folderReadPending", 20)) return false;
    EvaluateScript(view, Row(name) + ".click()");
    const bool chosen =
        PageBecomes(view, "MainPage.state.selected && MainPage.state.selected.includes('" + name +
                              "') && !!" + DetailButton("播放录像"));
    return chosen && unlink((ReplayFolder() + "/" + name + " 89566.StormReplay").c_str()) == 0;
  };
  const auto said_gone_and_dropped = [&](const std::string& name) {
    const bool said = PageBecomes(
        view, toasts + ".includes('录像文件已不存在') && " + toasts + ".includes('" + name + "')",
        20);
    const bool dropped =
        PageBecomes(view, "!" + Row(name) + " && !MainPage.state.byPath.has('" + ReplayFolder() +
                              "/" + name + " 89566.StormReplay')");
    return said && dropped;
  };

  // Play: not a build mismatch, but gone.
  ASSERT_TRUE(choose("去播放"));
  EvaluateScript(view, DetailButton("播放录像") + ".click()");
  EXPECT_TRUE(said_gone_and_dropped("去播放")) << EvaluateScript(view, "document.body.innerText");
  EXPECT_EQ(std::string::npos,
            EvaluateScript(view, "document.body.innerText").find("游戏录像版本不匹配"));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-gone-replay-message.png")));

  // Rename through the page's dialog: not "do it by hand", but gone.
  ASSERT_TRUE(choose("去改名"));
  EvaluateScript(view, DetailButton("重命名") + ".click()");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#overlay input')"));
  EvaluateScript(view, R"JS((function () {
      const input = document.querySelector('#overlay input');
      input.value = '新名字';
      input.dispatchEvent(new Event('input'));
      [...document.querySelectorAll('#overlay button')].find(b => b.innerText.includes('重命名')).click();
    })())JS");
  EXPECT_TRUE(said_gone_and_dropped("去改名")) << EvaluateScript(view, "document.body.innerText");
  EXPECT_EQ(std::string::npos, EvaluateScript(view, toasts).find("修改失败"));

  // Delete, confirmed in the page's dialog.
  ASSERT_TRUE(choose("去删除"));
  EvaluateScript(view, DetailButton("删除") + ".click()");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#overlay button.danger')"));
  EvaluateScript(view,
                 "[...document.querySelectorAll('#overlay button')].find(b => "
                 "b.innerText.includes('删除')).click()");
  EXPECT_TRUE(said_gone_and_dropped("去删除")) << EvaluateScript(view, "document.body.innerText");

  // Upload, signed in with an account the upload needs: the native side
  // answers before anything is sent (the address leads nowhere).
  EvaluateScript(view,
                 "MainPage.onLogin(JSON.stringify({nickname: '玩家', upload_url: "
                 "'https://127.0.0.1:9/upload', app_id: '1', uid: '2', access_token: 't', t: '3', "
                 "sign: 's'}))");
  ASSERT_TRUE(choose("去上传"));
  EvaluateScript(view, DetailButton("上传") + ".click()");
  EXPECT_TRUE(said_gone_and_dropped("去上传")) << EvaluateScript(view, "document.body.innerText");
  EXPECT_EQ(std::string::npos, EvaluateScript(view, toasts).find("上传失败"));

  // Its details read again, as after a change of the file.
  ASSERT_TRUE(choose("去详情"));
  EvaluateScript(view, R"JS((function () {
      const rec = MainPage.state.byPath.get(MainPage.state.selected);
      MainPage.state.details.filled--;
      rec.status = 'none';
      rec.doc = null;
      rec.summary = null;
      MainPage.queueDetails(rec);
    })())JS");
  EXPECT_TRUE(said_gone_and_dropped("去详情")) << EvaluateScript(view, "document.body.innerText");

  // The folder read again: the file renamed outside is there under its new
  // name, and nothing is listed that is not there.
  EXPECT_TRUE(PageBecomes(view, "!!" + Row("改名后") + " && !" + Row("改名前"), 20))
      << EvaluateScript(view, "document.getElementById('replay-list').innerText");
  EXPECT_EQ("", EvaluateScript(view,
                               "MainPage.state.rows.map((r) => r.title).filter((t) => "
                               "/去(播放|改名|删除|上传|详情)|改名前/.test(t)).join()"));
}

// Deleting cannot be undone: the question starts on 取消, so Enter keeps
// the file, as does Enter on the question's text; Tab reaches 删除, and
// Enter there deletes it. Keys and clicks are the player's own.
TEST_F(ReplayListDisplayTest, EnterInTheDeleteQuestionKeepsTheFile) {
  const std::string path = AddReplay("HanamuraSL1_89566", "删不删 89566");
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  EvaluateScript(view, Row("删不删") + ".click()");
  ASSERT_TRUE(PageBecomes(view, "!!" + DetailButton("删除")));
  const std::string question = "document.querySelector('#overlay:not([hidden]) .tb-dialog')";
  const std::string focused = "document.activeElement.innerText.trim()";
  const auto ask = [&] {
    // With the pointer over the window, the keys go to it with or without
    // a window manager.
    PointAt(view, DetailButton("删除"));
    testing_support::Xdotool("click 1");
    return PageBecomes(view, question + " && " + question + ".contains(document.activeElement)",
                       20);
  };
  const auto press = [&](const std::string& key) {
    testing_support::Xdotool("key " + key);
    PumpFor(300ms);
  };
  const auto kept = [&] {
    if (!PageBecomes(view, "document.getElementById('overlay').hidden", 20)) return false;
    // A delete would have been answered by now.
    PumpFor(1s);
    return access(path.c_str(), F_OK) == 0 &&
           EvaluateScript(view, "String(!!" + Row("删不删") + ")") == "true";
  };

  ASSERT_TRUE(ask());
  EXPECT_EQ("取消", EvaluateScript(view, focused));
  press("Return");
  EXPECT_TRUE(kept()) << "Enter deleted the replay";

  ASSERT_TRUE(ask());
  PointAt(view, question + ".querySelector('.tb-dialog-body .tb-selectable')");
  testing_support::Xdotool("click 1");
  PumpFor(300ms);
  press("Return");
  EXPECT_TRUE(kept()) << "Enter on the question's text deleted the replay";

  ASSERT_TRUE(ask());
  press("Tab");
  EXPECT_EQ("删除", EvaluateScript(view, focused));
  press("Return");
  EXPECT_TRUE(PumpUntil([&] { return access(path.c_str(), F_OK) != 0; }, 30s))
      << "Enter on 删除 did not delete the replay";
  EXPECT_TRUE(PageBecomes(view, "!" + Row("删不删")));
}

// The x positions, in the order they stand in the text, of the characters
// of `needle` in the first text node of `selector` holding it.
std::string CharacterLefts(WebKitWebView* view, const std::string& selector,
                           const std::string& needle) {
  return EvaluateScript(view, R"JS((function (selector, needle) {
      const root = document.querySelector(selector);
      if (!root) return 'no element';
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const at = node.data.indexOf(needle);
        if (at < 0) continue;
        const lefts = [];
        for (let i = at; i < at + needle.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          lefts.push(Math.round(range.getBoundingClientRect().left));
        }
        return lefts.join(' ');
      }
      return 'no text';
    }))JS" + std::string("(") + "'" +
                                  selector + "', '" + needle + "')");
}

// Whether the numbers of `lefts` grow from first to last: text read left to
// right.
bool LeftToRight(const std::string& lefts) {
  std::vector<int> numbers;
  size_t start = 0;
  while (start < lefts.size()) {
    size_t end = lefts.find(' ', start);
    if (end == std::string::npos) end = lefts.size();
    const std::string word = lefts.substr(start, end - start);
    if (word.empty() || word.find_first_not_of("-0123456789") != std::string::npos) return false;
    numbers.push_back(std::stoi(word));
    start = end + 1;
  }
  for (size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] <= numbers[i - 1]) return false;
  }
  return numbers.size() > 1;
}

// Names holding a right-to-left override reorder nothing around them; a
// replay read without a map title says so once read; a game without both a
// winner and a loser is not called damaged.
TEST_F(ReplayListDisplayTest, RowsAndDetailsShowWhatWasRead) {
  // U+202E RIGHT-TO-LEFT OVERRIDE, unterminated, in the file's name.
  AddReplay("HanamuraSL1_89566", "\u202Eyalper 89566");
  AddReplay("SilverCity1_85267", "plain 85267");
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);

  EvaluateScript(view, Row("yalper") + ".click()");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#detail .detail-path')"));
  // The extension after the name still reads left to right.
  const std::string extension = CharacterLefts(view, "#detail .detail-path", ".StormReplay");
  EXPECT_TRUE(LeftToRight(extension)) << extension;
  // So do the words after the name in the delete dialog's question.
  EvaluateScript(view, DetailButton("删除") + ".click()");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#overlay button.danger')"));
  const std::string question = CharacterLefts(view, "#overlay", "”吗？");
  EXPECT_TRUE(LeftToRight(question)) << question;
  EvaluateScript(view,
                 "[...document.querySelectorAll('#overlay button')].find(b => "
                 "b.innerText.trim() === '取消').click()");
  ASSERT_TRUE(PageBecomes(view, "!document.querySelector('#overlay button.danger')"));

  // The same replay read again as a document without a map title and with a
  // player named with an override, as the native side gives one.
  EvaluateScript(view, Row("plain") + ".click()");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#detail .teams')"));
  EvaluateScript(view, R"JS((function () {
      const rec = MainPage.state.byPath.get(MainPage.state.selected);
      const doc = JSON.parse(JSON.stringify(rec.doc));
      doc.mapName = '';
      doc.playes[0].playerName = '\u202Eeman';
      doc.playes[0].battleTag = '1234';
      MainPage.onReplayDetails(true, JSON.stringify(doc), false, rec.path);
    })())JS");
  EXPECT_EQ("未知地图",
            EvaluateScript(view, Row("plain") + ".querySelector('.row-map').innerText"));
  EXPECT_EQ("false", EvaluateScript(view, "String(" + Row("plain") +
                                              ".querySelector('.row-map.pending') !== null)"));
  EXPECT_EQ("未知地图",
            EvaluateScript(view, "document.querySelector('#detail .banner-map').innerText"));
  const std::string tag = CharacterLefts(view, "#detail .teams", "#1234");
  EXPECT_TRUE(LeftToRight(tag)) << tag;
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-names-isolated.png")));

  // A game without both a winner and a loser: the native side's answer
  // holds no text of its own.
  EvaluateScript(view,
                 "MainPage.state.details.inflight.push(MainPage.state.selected);"
                 "MainPage.onReplayDetails(false, '', false, MainPage.state.selected)");
  const std::string detail = EvaluateScript(view, "document.getElementById('detail').innerText");
  EXPECT_NE(std::string::npos, detail.find("对局没有胜负结果")) << detail;
  EXPECT_EQ(std::string::npos, detail.find("已损坏")) << detail;
}

// Whether GTK shows a desktop tooltip window.
bool DesktopTooltipShown() {
  bool shown = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (gtk_window_get_type_hint(GTK_WINDOW(window)) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
        gtk_widget_get_mapped(window)) {
      shown = true;
    }
  }
  g_list_free(windows);
  return shown;
}

// The caption's game start and sign-in buttons name themselves in the page,
// never in a desktop tooltip that would outlive them: the name goes when
// the button changes and when the window loses the focus to another.
TEST_F(ReplayListDisplayTest, CaptionNamesGoWhenTheirControlChangesOrTheWindowLosesFocus) {
  AddReplay("HanamuraSL1_89566", "名字 89566");
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  win::RECT frame;
  ASSERT_TRUE(win::GetWindowRect(main_->hwnd(), &frame));
  const auto hover = [&](const std::string& id) {
    PointAt(view, "document.getElementById('" + id + "')");
  };

  const auto page_name_shown = [&](const std::string& id) {
    return "(() => { const s = getComputedStyle(document.getElementById('" + id +
           "'), '::after'); return s.display !== 'none' && s.visibility === 'visible' && "
           "s.content.includes('" +
           std::string(id == "btn-play-game" ? "启动风暴英雄" : "登录账号") + "'); })()";
  };

  hover("btn-play-game");
  EXPECT_TRUE(PageBecomes(view, page_name_shown("btn-play-game"), 10));
  PumpFor(2s);
  EXPECT_FALSE(DesktopTooltipShown());
  // The game comes: the greyed button names nothing.
  EvaluateScript(view, "MainPage.setGameRunning(true)");
  EXPECT_TRUE(PageBecomes(view, "document.getElementById('btn-play-game').disabled"));
  PumpFor(1s);
  EXPECT_EQ("false", EvaluateScript(view, "String(" + page_name_shown("btn-play-game") + ")"));
  EXPECT_FALSE(DesktopTooltipShown());

  hover("login-state");
  EXPECT_TRUE(PageBecomes(view, page_name_shown("login-state"), 10));
  PumpFor(2s);
  EXPECT_FALSE(DesktopTooltipShown());
  // Another window takes the focus (the sign-in window does when it opens).
  EvaluateScript(view, "window.dispatchEvent(new FocusEvent('blur'))");
  PumpFor(1s);
  EXPECT_EQ("false", EvaluateScript(view, "String(" + page_name_shown("login-state") + ")"));
  testing_support::Xdotool("mousemove --sync " + std::to_string(frame.left + 600) + " " +
                           std::to_string(frame.top + 400));
}

// Types `text` into the search box as the page takes typing.
void Search(WebKitWebView* view, const std::string& text) {
  EvaluateScript(view, "(() => { const box = document.getElementById('search'); box.value = '" +
                           text + "'; box.dispatchEvent(new Event('input')); })()");
}

constexpr char kEveryRowRead[] =
    "MainPage.state.rows.every((r) => MainPage.isFilled(r)) && "
    "!MainPage.state.details.inflight.length";

// A search typed while the list fills lets the reading go on over every
// listed replay, and its rows grow as replays are read: in the end it shows
// what the same search shows typed after the fill, whether or not the
// search matched a row when it was typed. Clearing it or a new sort meanwhile
// never stops the reading either.
TEST_F(ReplayListDisplayTest, ASearchTypedWhileTheListFillsEndsAsOneTypedAfter) {
  const std::string temple = AddReplay("HanamuraSL1_89566", "填充 000");
  const std::string cavern = AddReplay("LostCavernTeamAllLeft1", "填充 001");
  std::vector<std::string> temples = LinkReplay(temple, "填充", 2, 59);
  temples.push_back(temple);
  LinkReplay(cavern, "填充", 61, 180);
  WebKitWebView* view = ShowMainPage(false);
  ASSERT_NE(nullptr, view);

  // Only a read row shows its map: no row matches when the search is typed.
  const std::string read_then = EvaluateScript(
      view, "String(MainPage.state.rows.filter((r) => MainPage.isFilled(r)).length)");
  Search(view, "hanamura");
  ASSERT_LT(std::stoi(read_then), static_cast<int>(replays_.size()))
      << "the search came after the fill";
  EXPECT_TRUE(PageBecomes(view, kEveryRowRead, 180)) << EvaluateScript(
      view, "MainPage.state.details.filled + ' of ' + MainPage.state.rows.length");
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-search-during-fill.png")));
  // The titles of the rows the search shows, against those of the copies
  // of the replay it finds.
  std::vector<std::string> titles;
  for (const std::string& path : temples) {
    const std::string name = path.substr(path.rfind('/') + 1);
    titles.push_back(name.substr(0, name.rfind('.')));
  }
  std::sort(titles.begin(), titles.end());
  std::string expected;
  for (const std::string& title : titles) expected += (expected.empty() ? "" : " ") + title;
  const std::string shown = "MainPage.state.order.map((r) => r.title).sort().join(' ')";
  EXPECT_EQ(expected, EvaluateScript(view, shown));
  Search(view, "");
  Search(view, "hanamura");
  EXPECT_EQ(expected, EvaluateScript(view, shown));

  // Read again, with the search cleared and the sort changed meanwhile.
  EvaluateScript(view, R"JS((function () {
      for (const rec of MainPage.state.rows) {
        rec.status = 'none';
        rec.doc = null;
        rec.summary = null;
      }
      MainPage.state.details.filled = 0;
    })())JS");
  Search(view, "");
  EvaluateScript(view, "document.querySelector('.sort-btn[data-sort=map]').click()");
  EXPECT_TRUE(PageBecomes(view, kEveryRowRead, 180)) << EvaluateScript(
      view, "MainPage.state.details.filled + ' of ' + MainPage.state.rows.length");
}

// A replay named with bytes that are not UTF-8 is listed, read and shown
// like any other, and the list is not read again for it.
TEST_F(ReplayListDisplayTest, AFileNameThatIsNotUtf8IsShownAndReadOnce) {
  replays_.push_back(ReplayFolder() + "/坏名_\xFF.StormReplay");
  testing_support::WriteFile(replays_.back(), ReadFile(testing_support::SharedReplaysDir() +
                                                       "/HanamuraSL1_89566.StormReplay"));
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  EvaluateScript(view, R"JS((function () {
      window.listReads = 0;
      const read = MainPage.onReplayList;
      MainPage.onReplayList = function (text) {
        window.listReads++;
        read(text);
      };
    })())JS");
  const std::string row = Row("坏名_");
  ASSERT_EQ("true", EvaluateScript(view, "String(!!" + row + ")"));
  EvaluateScript(view, row + ".click()");
  EXPECT_TRUE(PageBecomes(view, "document.querySelector('#detail .teams')"))
      << EvaluateScript(view, "document.getElementById('detail').innerText");
  EXPECT_EQ("Hanamura Temple", EvaluateScript(view, row + ".querySelector('.row-map').innerText"));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-non-utf8-name.png")));
  PumpFor(4s);
  EXPECT_EQ("0", EvaluateScript(view, "String(window.listReads)"));
}

// A replay arriving under the very name the list shows a file not named in
// UTF-8 by takes that name, and the other file keeps a row of a name of its
// own: each row shows and reaches its own file.
TEST_F(ReplayListDisplayTest, AReplayArrivingUnderANameTheListShowsGetsItAndTheOtherKeepsARow) {
  replays_.push_back(ReplayFolder() + "/同名_\xFE.StormReplay");
  testing_support::WriteFile(replays_.back(), ReadFile(testing_support::SharedReplaysDir() +
                                                       "/HanamuraSL1_89566.StormReplay"));
  const std::string shown = ReplayFolder() + "/同名_\xEF\xBF\xBD.StormReplay";
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  const std::string map_of =
      "((p) => MainPage.state.byPath.get(p) && "
      "MainPage.state.byPath.get(p).summary && "
      "MainPage.state.byPath.get(p).summary.map)";
  ASSERT_EQ("Hanamura Temple", EvaluateScript(view, map_of + "('" + shown + "')"));

  replays_.push_back(shown);
  testing_support::WriteFile(
      shown, ReadFile(testing_support::SharedReplaysDir() + "/TowersofDoom1_39445.StormReplay"));
  const std::string rows = "MainPage.state.rows.filter((r) => r.path.includes('同名_'))";
  EXPECT_TRUE(PageBecomes(view,
                          rows + ".length === 2 && " + rows +
                              ".every((r) => r.status === 'ok') && " + map_of + "('" + shown +
                              "') === 'Towers of Doom'",
                          30))
      << EvaluateScript(view, rows + ".map((r) => r.path + ': ' + r.status).join('; ')");
  EXPECT_EQ("Hanamura Temple,Towers of Doom",
            EvaluateScript(view, rows + ".map((r) => r.summary.map).sort().join()"));
}

// A listed replay whose file cannot be reached by the name it is listed
// under reads the folder once more at most: listed again, it shows as a
// file that cannot be opened and is asked for nothing more.
TEST_F(ReplayListDisplayTest, AListedFileFoundGoneReadsTheFolderOnceMore) {
  AddReplay("SilverCity1_85267", "在 85267");
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  // The folder's reading, as the page gets it, lists a file that is not
  // there by that name.
  const std::string phantom = ReplayFolder() + "/够不着 1.StormReplay";
  EvaluateScript(view, R"JS((function (phantom) {
      window.listReads = 0;
      const read = MainPage.onReplayList;
      MainPage.onReplayList = function (text) {
        window.listReads++;
        const list = JSON.parse(text) || [];
        list.push({ localpath: phantom, label1: '够不着 1', label6: '2024-01-02 03:04:05' });
        read(JSON.stringify(list));
      };
      TB.send('tb.action.get_local_video_list');
    }))JS" + std::string("('") +
                           phantom + "')");
  ASSERT_TRUE(PageBecomes(view, "window.listReads >= 1"));
  EXPECT_TRUE(PageBecomes(view,
                          "MainPage.state.byPath.get('" + phantom +
                              "') && MainPage.state.byPath.get('" + phantom +
                              "').status === 'error'",
                          30))
      << EvaluateScript(view, "String(window.listReads)");
  PumpFor(6s);
  const std::string reads = EvaluateScript(view, "String(window.listReads)");
  EXPECT_LE(std::stoi(reads), 2) << reads;
  EvaluateScript(view, Row("够不着") + ".click()");
  const std::string detail = EvaluateScript(view, "document.getElementById('detail').innerText");
  EXPECT_NE(std::string::npos, detail.find("无法打开这个录像文件")) << detail;
}

// A row names its full path in the page, never in a desktop tooltip: the
// name shows for a pointer resting on the row and goes when the window
// loses the focus, when the row goes, and while keys scroll the list under
// a still pointer.
TEST_F(ReplayListDisplayTest, ARowsPathNameGoesWithItsRowTheFocusAndTheScroll) {
  const std::string first = AddReplay("LostCavernTeamAllLeft1", "路径 000");
  LinkReplay(first, "路径", 1, 29);
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  const std::string tip = "document.querySelector('.row-tip')";
  const std::string tip_shown = "(" + tip + " && !" + tip + ".hidden)";
  const std::string third = "document.querySelectorAll('#replay-list .row')[2]";

  PointAt(view, third);
  ASSERT_TRUE(PageBecomes(
      view,
      tip_shown + " && " + tip + ".innerText.includes(" + third + ".dataset.path.split('/').pop())",
      10));
  PumpFor(2s);
  EXPECT_FALSE(DesktopTooltipShown());
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-row-path-tip.png")));

  // The window loses the focus to another.
  EvaluateScript(view, "window.dispatchEvent(new FocusEvent('blur'))");
  EXPECT_TRUE(PageBecomes(view, "!" + tip_shown, 5));
  EvaluateScript(view, "window.dispatchEvent(new FocusEvent('focus'))");

  // The row goes while the pointer rests on it.
  const std::string path = EvaluateScript(view, third + ".dataset.path");
  PointAt(view, third, 6);
  ASSERT_TRUE(PageBecomes(view, tip_shown, 10));
  ASSERT_EQ(0, unlink(path.c_str()));
  EvaluateScript(view, "TB.send('tb.action.get_local_video_list')");
  EXPECT_TRUE(PageBecomes(view, "!MainPage.state.byPath.has('" + path + "') && !" + tip_shown, 20));
  EXPECT_FALSE(DesktopTooltipShown());

  // Keys scroll the list under the still pointer.
  PointAt(view, third, 12);
  ASSERT_TRUE(PageBecomes(view, tip_shown, 10));
  const std::string top =
      EvaluateScript(view, "String(document.getElementById('replay-list').scrollTop)");
  for (int i = 0; i < 12; ++i) {
    EvaluateScript(
        view,
        "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown', bubbles: true}))");
    PumpFor(150ms);
    EXPECT_EQ("false", EvaluateScript(view, "String(" + tip_shown + ")"));
  }
  EXPECT_NE(top, EvaluateScript(view, "String(document.getElementById('replay-list').scrollTop)"));
  PumpFor(2s);
  EXPECT_EQ("false", EvaluateScript(view, "String(" + tip_shown + ")"));
  EXPECT_FALSE(DesktopTooltipShown());
  testing_support::Xdotool("mousemove --sync 5 5");
}

// Each start lists the newest replays first, whatever order the player
// chose before: the pages keep nothing beyond a run, so a choice that came
// back within a run would be lost at the next start all the same.
TEST_F(ReplayListDisplayTest, EveryStartListsTheNewestFirst) {
  AddReplay("HanamuraSL1_89566", "排序 89566");
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  EvaluateScript(view, "document.querySelector('.sort-btn[data-sort=map]').click()");
  ASSERT_EQ("map", EvaluateScript(view, "MainPage.state.sort.key"));
  view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  EXPECT_EQ("date desc", EvaluateScript(view,
                                        "MainPage.state.sort.key + ' ' + "
                                        "MainPage.state.sort.dir"));
  EXPECT_EQ("true", EvaluateScript(view,
                                   "String(document.querySelector('.sort-btn[data-sort=date]')"
                                   ".classList.contains('active'))"));
}

// The Chinese fonts of Linux desktops, in the pages' font list before the
// generic family, so that whichever a desktop has draws the text; the one
// this machine has among them.
TEST_F(ReplayListDisplayTest, ThePagesNameTheDesktopsChineseFonts) {
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  const std::string families = EvaluateScript(view, "getComputedStyle(document.body).fontFamily");
  const size_t generic = families.find("sans-serif");
  ASSERT_NE(std::string::npos, generic) << families;
  for (const char* family : {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
                             "WenQuanYi Zen Hei", "Droid Sans Fallback", "AR PL UMing CN"}) {
    const size_t at = families.find(family);
    EXPECT_TRUE(at != std::string::npos && at < generic) << family << " in " << families;
  }
  // What fontconfig has for Chinese here is named in the list.
  FILE* list = popen("fc-list :lang=zh family", "r");
  ASSERT_NE(nullptr, list);
  std::string installed;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, list)) installed += buffer;
  pclose(list);
  bool named = false;
  for (size_t start = 0; start < installed.size();) {
    size_t end = installed.find('\n', start);
    if (end == std::string::npos) end = installed.size();
    const std::string line = installed.substr(start, end - start);
    const std::string family = line.substr(0, line.find(','));
    if (!family.empty() && families.find("\"" + family + "\"") != std::string::npos) named = true;
    start = end + 1;
  }
  EXPECT_TRUE(named) << "none of [" << installed << "] in " << families;
}

}  // namespace
}  // namespace client_test
