// The main page's own logic in a real WebKit view, against a stand-in for
// the native side: a script put in before the page's own records every
// message the page sends and answers as the client does, with answers the
// test holds back, reorders or lets through.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/main_loop_wait.h"
#include "tests/support/page_script.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::EvaluateScript;
using testing_support::PumpUntil;

// `app` as the client's web process gives it, with the native side's answers
// played by `fake`. Details answers come back in request order unless a test
// reorders them, each naming the file asked about as the client's do;
// `fake.hold` keeps them back for the test to release with fake.release().
constexpr char kFakeNative[] = R"JS(
(function () {
  const fake = {
    sent: [],
    callbacks: {},
    config: '{"game_path":"","main_wnd_close":"exit","future_key":{"kept":[1,2]}}',
    list: [],
    docs: {},
    failures: {},
    hold: false,
    held: [],
    answered: 0,
    maxInFlight: 0,
    inFlight: 0,
    // Whether a settings save is answered as saved (the file took it).
    saves: true,
    // The settings file the client could not read, or empty.
    unreadable: '',
    // Where a save keeps the settings text the client cannot read, or empty.
    keptCopy: '',
    // Where the client says a save kept that text, or empty.
    savedCopy: '',
  };
  fake.deliver = function (name, args) {
    const cb = fake.callbacks[name];
    if (cb) cb(name, args);
  };
  fake.detailsAnswer = function (path) {
    if (fake.failures[path] !== undefined) return [false, fake.failures[path], false, path];
    const doc = fake.docs[path];
    return doc ? [true, JSON.stringify(doc), false, path] : [false, '文件不存在！', false, path];
  };
  fake.answerDetails = function (args) {
    fake.inFlight--;
    fake.answered++;
    fake.deliver('tb.action.get_replay_details', args);
  };
  // Answers the held details requests, all of them or the given count.
  fake.release = function (count) {
    const n = count === undefined ? fake.held.length : count;
    for (const args of fake.held.splice(0, n)) fake.answerDetails(args);
  };
  fake.asked = function (name) {
    return fake.sent.filter((m) => m[0] === name).map((m) => m[1]);
  };
  // A task of its own for each answer, as a message from the native side
  // comes; timers would add their 4 ms floor to every answer of a long chain.
  const channel = new MessageChannel();
  const tasks = [];
  channel.port1.onmessage = () => tasks.shift()();
  const soon = (fn) => {
    tasks.push(fn);
    channel.port2.postMessage(0);
  };
  function answer(name, args) {
    if (name === 'tb.action.get_config') {
      setTimeout(() => fake.deliver(name, [fake.config, '1.2.3', fake.unreadable, fake.keptCopy]), 0);
    } else if (name === 'tb.action.apply_setting') {
      setTimeout(() => fake.deliver(name, [fake.saves, fake.savedCopy]), 0);
    } else if (name === 'tb.action.get_local_video_list') {
      const text = JSON.stringify(fake.list);
      setTimeout(() => fake.deliver(name, [text]), 0);
    } else if (name === 'tb.action.get_replay_details') {
      fake.inFlight++;
      fake.maxInFlight = Math.max(fake.maxInFlight, fake.inFlight);
      const reply = fake.detailsAnswer(String(args[0]));
      if (fake.hold) fake.held.push(reply);
      else soon(() => fake.answerDetails(reply));
    }
  }
  window.fake = fake;
  window.app = {
    sendMessage(name, args) {
      fake.sent.push([name, args]);
      answer(name, args);
    },
    setMessageCallback(name, cb) {
      fake.callbacks[name] = cb;
    },
    removeMessageCallback(name) {
      return delete fake.callbacks[name];
    },
  };
  window.tbQuery = function (q) {
    setTimeout(() => q.onSuccess('{"ret":false}'), 0);
  };
  // A list entry as the client writes it, and a details document.
  fake.entry = (path, date) => ({ label1: path.replace(/^.*\//, '').replace(/\.StormReplay$/, ''),
                                   label6: date, localpath: path, label7x: path });
  // A library of n replays, newest first in the order of their numbers.
  fake.many = function (n) {
    for (let i = 0; i < n; i++) {
      const path = '/r/1-Hero-1-1/Multiplayer/replay-' + String(i).padStart(5, '0') + '.StormReplay';
      const date = new Date(Date.UTC(2024, 0, 1) - i * 60000).toISOString().replace('T', ' ').slice(0, 19);
      fake.list.push(fake.entry(path, date));
      fake.docs[path] = fake.doc(path, 'Map ' + (i % 7), 600 + i, [['Hero', 'P' + i]]);
    }
  };
  fake.doc = (path, map, duration, players) => ({
    filename: path, mapName: map, duration, replay_type: 1, file_time: '', ver: '2.55',
    playes: (players || []).map((p, i) => ({ heroName: p[0], playerName: p[1], team: i % 2,
                                             result: i % 2 ? 2 : 1, observe: false })),
  });
})();
)JS";

class IndexPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    // Each test its own storage: what one page kept must not reach the next.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", scripts, nullptr));
    g_object_unref(context);
    g_object_unref(scripts);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1210, 732);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    // A browser dialog is held open, as the client's own dialog window holds
    // it until the user answers: the page's script waits meanwhile.
    g_signal_connect(view_, "script-dialog",
                     G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
                       static_cast<IndexPageTest*>(self)->browser_dialogs_.push_back(
                           webkit_script_dialog_ref(dialog));
                       return TRUE;
                     }),
                     this);
  }

  void TearDown() override {
    for (WebKitScriptDialog* dialog : browser_dialogs_) {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    }
    gtk_widget_destroy(window_);
  }

  // Loads the main page with the fake side prepared by `setup` (a script
  // run before the page's own, with `fake` in hand). A page loaded again in
  // the same view keeps the storage of the one before.
  void Open(const std::string& setup) {
    // The page loaded before, if any, must not be taken for the new one.
    Run("window.replaced = true");
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view_);
    webkit_user_content_manager_remove_all_scripts(scripts);
    for (const std::string& source :
         {std::string(kFakeNative), "(function(){ const fake = window.fake; " + setup + " })();"}) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(scripts, script);
      webkit_user_script_unref(script);
    }
    const std::string url = "file://" + testing_support::SourceDir() + "/pages/index.html";
    webkit_web_view_load_uri(view_, url.c_str());
    ASSERT_TRUE(PumpUntil([&] {
      return Run("String(!window.replaced && !!(window.MainPage && MainPage.ui && "
                 "MainPage.state.listStatus === 'ready'))") == "true";
    })) << Run("document.readyState");
  }

  std::string Run(const std::string& script) { return EvaluateScript(view_, script); }

  bool WaitFor(const std::string& condition) {
    return PumpUntil([&] { return Run("String(!!(" + condition + "))") == "true"; });
  }

  // The titles of the rows as the list shows them, top to bottom.
  std::string Titles() { return Run("MainPage.visibleRows().map((r) => r.title).join(',')"); }

  // The titles of the rows drawn, top to bottom.
  std::string DrawnTitles() {
    return Run(
        "Array.from(document.querySelectorAll('#replay-list .row')).sort((x, y) => "
        "x.getBoundingClientRect().top - y.getBoundingClientRect().top).map((r) => "
        "r.querySelector('.row-title-text').textContent).join(',')");
  }

  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<WebKitScriptDialog*> browser_dialogs_;
};

// Three replays whose dates, maps, lengths and players all order differently.
constexpr char kThree[] = R"JS(
  const a = '/r/1-Hero-1-1/Multiplayer/alpha.StormReplay';
  const b = '/r/1-Hero-1-1/Multiplayer/bravo.StormReplay';
  const c = '/r/1-Hero-1-1/Multiplayer/charlie.StormReplay';
  fake.list = [fake.entry(a, '2024-01-02 10:00:00'), fake.entry(b, '2024-03-01 09:00:00'),
               fake.entry(c, '2023-12-31 23:00:00')];
  fake.docs[a] = fake.doc(a, 'Tomb of the Spider Queen', 900, [['Raynor', 'Zed'], ['Jaina', 'Yan']]);
  fake.docs[b] = fake.doc(b, 'Braxis Holdout', 1500, [['Abathur', 'Kim'], ['Li Li', 'Lu']]);
  fake.docs[c] = fake.doc(c, 'Cursed Hollow', 1200, [['Muradin', 'Ola'], ['Raynor', 'Pia']]);
)JS";

// The number of each replay of a library of fake.many(), in the order asked.
constexpr char kAskedNumbers[] =
    "fake.asked('tb.action.get_replay_details').map((a) => "
    "Number(a[0].replace(/^.*-|\\.StormReplay$/g, "
    "'')))";

TEST_F(IndexPageTest, SortsByEachKeyBothWays) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  struct Case {
    const char* click;
    const char* titles;
  } cases[] = {
      // The default: newest first.
      {nullptr, "bravo,alpha,charlie"},  {"date", "charlie,alpha,bravo"},
      {"map", "bravo,charlie,alpha"},  // a new key starts ascending by map name
      {"map", "alpha,charlie,bravo"},    {"length", "bravo,charlie,alpha"},  // longest first
      {"length", "alpha,charlie,bravo"}, {"date", "bravo,alpha,charlie"},
  };
  for (const Case& c : cases) {
    if (c.click)
      Run(std::string("document.querySelector('.sort-btn[data-sort=") + c.click + "]').click()");
    EXPECT_EQ(Titles(), c.titles) << (c.click ? c.click : "default");
    EXPECT_EQ(DrawnTitles(), c.titles) << "drawn order after " << (c.click ? c.click : "default");
  }
}

TEST_F(IndexPageTest, SearchMatchesTitleMapHeroAndPlayer) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  struct Case {
    const char* query;
    const char* titles;
  } cases[] = {
      {"alp", "alpha"},             // title
      {"CURSED", "charlie"},        // map, any case
      {"raynor", "alpha,charlie"},  // hero
      {"kim", "bravo"},             // player
      {"  braxis ", "bravo"},       // spaces around are not searched for
      {"nothing like it", ""},
      {"", "bravo,alpha,charlie"},
  };
  for (const Case& c : cases) {
    Run(std::string("(() => { const s = document.getElementById('search'); s.value = ") +
        Quote(c.query) + "; s.dispatchEvent(new Event('input')); })()");
    EXPECT_EQ(Titles(), c.titles) << c.query;
    EXPECT_EQ(DrawnTitles(), c.titles) << "rows drawn for " << c.query;
  }
  EXPECT_EQ(Run("document.getElementById('list-state').hidden ? '' : "
                "document.getElementById('list-state').textContent"),
            "");
}

TEST_F(IndexPageTest, ArrowKeysMoveTheSelectionWithinTheList) {
  Open(kThree);
  // The first row is chosen when the list comes.
  EXPECT_EQ(Run("MainPage.state.selected"), "/r/1-Hero-1-1/Multiplayer/bravo.StormReplay");
  struct Case {
    const char* key;
    const char* selected;
  } cases[] = {
      {"ArrowDown", "alpha"},   {"ArrowDown", "charlie"},
      {"ArrowDown", "charlie"},  // stops at the end
      {"ArrowUp", "alpha"},     {"Home", "bravo"},
      {"ArrowUp", "bravo"},  // and at the start
      {"End", "charlie"},
  };
  for (const Case& c : cases) {
    Run(std::string(
            "document.getElementById('replay-list').dispatchEvent(new KeyboardEvent('keydown', "
            "{key: '") +
        c.key + "', bubbles: true, cancelable: true}))");
    EXPECT_EQ(Run("MainPage.state.byPath.get(MainPage.state.selected).title"), c.selected) << c.key;
    EXPECT_EQ(
        Run("document.querySelector('#replay-list .row.selected .row-title-text').textContent"),
        c.selected)
        << "drawn selection after " << c.key;
  }
}

TEST_F(IndexPageTest, UnknownSettingsKeysSurviveApplying) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("MainPage.state.settingsText !== null"));
  Run("document.getElementById('tab-settings').click()");
  Run("(() => { const f = document.getElementById('set-x64client'); f.checked = !f.checked; "
      "f.dispatchEvent(new Event('change')); })()");
  Run("document.getElementById('settings-apply').click()");
  ASSERT_EQ(Run("String(fake.asked('tb.action.apply_setting').length)"), "1");
  const std::string sent = Run("fake.asked('tb.action.apply_setting')[0][0]");
  EXPECT_EQ(Run("JSON.stringify(JSON.parse(" + Quote(sent) + ").future_key)"), "{\"kept\":[1,2]}");
  EXPECT_EQ(Run("String(JSON.parse(" + Quote(sent) + ").x64client)"), "true");
  // A value of a known key the page has no choice for is kept too.
  EXPECT_EQ(Run("JSON.parse(" + Quote(sent) + ").main_wnd_close"), "exit");
}

// The page says "saved" only when the client answers so. A save it answers
// as failed is said in words and leaves the form as edited, still marked
// unsaved, with nothing asked again of the new settings; the same button
// then saves it.
TEST_F(IndexPageTest, ASaveIsSaidOnlyAsTheClientAnswersIt) {
  Open("fake.saves = false;");
  ASSERT_TRUE(WaitFor("MainPage.state.settingsText !== null"));
  Run("window.toasted = []; const toast = MainPage.toast; MainPage.toast = function (t, k) { "
      "toasted.push(t); return toast(t, k); }");
  Run("document.getElementById('tab-settings').click()");
  Run("document.getElementById('set-x64client').click()");
  const std::string lists = "String(fake.asked('tb.action.get_local_video_list').length)";
  const std::string lists_before = Run(lists);
  // Not again while the answer is on its way.
  EXPECT_EQ("true", Run("document.getElementById('settings-apply').click(); "
                        "String(document.getElementById('settings-apply').disabled)"));
  EXPECT_TRUE(WaitFor("toasted.includes('设置保存失败，请检查磁盘空间或文件权限。')"))
      << Run("toasted.join()");
  EXPECT_EQ("0", Run("String(toasted.filter((t) => t.includes('设置已保存')).length)"));
  EXPECT_EQ("true", Run("String(document.getElementById('set-x64client').checked)"));
  EXPECT_EQ("false", Run("String(document.getElementById('settings-dirty').hidden)"));
  EXPECT_EQ("false", Run("String(document.getElementById('settings-apply').disabled)"));
  EXPECT_EQ("false", Run("String(MainPage.state.settingsBase.x64client === true)"));
  EXPECT_EQ(lists_before, Run(lists));

  Run("fake.saves = true; document.getElementById('settings-apply').click()");
  EXPECT_TRUE(WaitFor("toasted.includes('设置已保存')")) << Run("toasted.join()");
  EXPECT_EQ("true", Run("String(document.getElementById('settings-dirty').hidden)"));
  EXPECT_EQ("true", Run("String(MainPage.state.settingsBase.x64client === true)"));
  EXPECT_EQ("2", Run("String(fake.asked('tb.action.apply_setting').length)"));
}

// A settings file the client could not read is said once, by name, and the
// settings panel says why it shows the defaults and cannot save them.
TEST_F(IndexPageTest, AnUnreadableSettingsFileIsSaidOnce) {
  Open("fake.unreadable = '/p/config/HosSetting.tbcfg';");
  ASSERT_TRUE(
      WaitFor("document.getElementById('toasts').innerText.includes("
              "'设置文件无法读取，本次使用默认设置：/p/config/HosSetting.tbcfg')"))
      << Run("document.getElementById('toasts').innerText");
  EXPECT_EQ("false", Run("String(MainPage.ui.settingsWarning.hidden)"));
  EXPECT_EQ("true", Run("String(MainPage.ui.settingsWarning.textContent.includes("
                        "'/p/config/HosSetting.tbcfg'))"));
  Run("window.toasted = []; const toast = MainPage.toast; MainPage.toast = function (t, k) { "
      "toasted.push(t); return toast(t, k); }");
  Run("fake.deliver('tb.action.notify_app_config', [fake.config, '1.2.3', fake.unreadable])");
  Run("fake.deliver('tb.action.get_config', [fake.config, '1.2.3', fake.unreadable])");
  EXPECT_EQ("0", Run("String(toasted.length)"));
  EXPECT_EQ("false", Run("String(MainPage.ui.settingsWarning.hidden)"));
}

// Settings text the client cannot read goes by the client's reading, not
// the page's: shown as the defaults with the warning that names where a
// save keeps it, also when the page's own parser takes it (nesting past the
// client's depth), and saved from the defaults and the form, with the copy
// said once it is made.
TEST_F(IndexPageTest, SettingsTheClientCannotReadAreShownAsTheDefaultsAndSaved) {
  const struct {
    const char* what;
    const char* config;
  } cases[] = {
      {"nested past the client's depth",
       "'{\"x64client\":true,\"deep\":' + '['.repeat(100000) + ']'.repeat(100000) + '}'"},
      {"a trailing comma",
       "'{\"game_path\":\"/g\",\"x64client\":true,\"main_wnd_close\":\"exit\",}'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(std::string("fake.config = ") + c.config +
         "; fake.keptCopy = '/p/config/HosSetting.tbcfg.unreadable';"
         " fake.savedCopy = fake.keptCopy;");
    ASSERT_TRUE(WaitFor("MainPage.state.settingsText !== null"));
    Run("window.toasted = []; const toast = MainPage.toast; MainPage.toast = function (t, k) { "
        "toasted.push(t); return toast(t, k); }");
    Run("document.getElementById('tab-settings').click()");
    EXPECT_EQ("false", Run("String(MainPage.ui.settingsWarning.hidden)"));
    EXPECT_EQ("true", Run("String(MainPage.ui.settingsWarning.textContent.includes("
                          "'/p/config/HosSetting.tbcfg.unreadable'))"))
        << Run("MainPage.ui.settingsWarning.textContent");
    EXPECT_EQ("false", Run("String(document.getElementById('set-x64client').checked)"));
    EXPECT_EQ("false", Run("String(document.getElementById('settings-apply').disabled)"));
    Run("document.getElementById('settings-apply').click()");
    ASSERT_EQ("1", Run("String(fake.asked('tb.action.apply_setting').length)"));
    const std::string sent = Run("fake.asked('tb.action.apply_setting')[0][0]");
    EXPECT_EQ("false", Run("String(JSON.parse(" + Quote(sent) + ").x64client)"));
    EXPECT_EQ("false", Run("String('deep' in JSON.parse(" + Quote(sent) + "))"));
    EXPECT_TRUE(WaitFor("toasted.includes('设置已保存')")) << Run("toasted.join()");
    EXPECT_TRUE(WaitFor("toasted.some((t) => t.includes('/p/config/HosSetting.tbcfg.unreadable'))"))
        << Run("toasted.join()");
    EXPECT_EQ("true", Run("String(MainPage.ui.settingsWarning.hidden)"));
    EXPECT_EQ("true", Run("String(document.getElementById('settings-dirty').hidden)"));
  }
}

TEST_F(IndexPageTest, DetailsAnswersFindTheirRow) {
  Open(std::string(kThree) + "fake.hold = true;");
  ASSERT_TRUE(WaitFor("fake.held.length === 2"));
  // The chosen row first, then the others in view, top to bottom.
  EXPECT_EQ(Run("fake.asked('tb.action.get_replay_details').map((a) => a[0].replace(/^.*\\//, "
                "'')).join()"),
            "bravo.StormReplay,alpha.StormReplay");

  // Answers that come in another order still find their rows: an answer
  // names its file.
  Run("fake.held.reverse(); fake.release()");
  const std::string maps =
      "['alpha', 'bravo'].map((t) => document.querySelector('#replay-list .row[data-path$=\"' + t "
      "+ "
      "'.StormReplay\"] .row-map').textContent).join()";
  EXPECT_EQ(Run(maps), "Tomb of the Spider Queen,Braxis Holdout");

  // The list changes while an answer is on its way: the answer for a replay
  // no longer listed fills nothing.
  ASSERT_TRUE(WaitFor("fake.held.length === 1"));
  Run("fake.list = fake.list.filter((e) => !e.localpath.endsWith('charlie.StormReplay')); "
      "fake.deliver('tb.action.get_local_video_list', [JSON.stringify(fake.list)]); "
      "fake.release()");
  EXPECT_EQ(Run("MainPage.state.rows.map((r) => r.title + ':' + r.status).join()"),
            "alpha:ok,bravo:ok");
  EXPECT_EQ(Run(maps), "Tomb of the Spider Queen,Braxis Holdout");
  EXPECT_EQ(Run("String(document.querySelectorAll('#replay-list .row').length)"), "2");
  EXPECT_EQ(Run("String(MainPage.state.details.inflight.length)"), "0");
}

TEST_F(IndexPageTest, AFailedParseMarksTheRowItWasAskedFor) {
  Open(std::string(kThree) +
       "fake.failures[b] = '解析录像文件出错：3'; fake.failures[a] = '解析录像文件出错：2'; "
       "fake.hold = true;");
  ASSERT_TRUE(WaitFor("fake.held.length === 2"));
  // A failure's text names no file, and the answers come as they are ready:
  // each is the row's the answer names.
  Run("fake.held.reverse(); fake.hold = false; fake.release()");
  ASSERT_TRUE(
      WaitFor("MainPage.state.rows.every((r) => r.status === 'ok' || r.status === 'error')"));
  EXPECT_EQ(
      Run("MainPage.state.rows.filter((r) => r.status === 'error').map((r) => r.title + ': ' + "
          "r.error).join()"),
      "alpha: 解析录像文件出错：2,bravo: 解析录像文件出错：3");
  EXPECT_EQ(Run("String(MainPage.state.details.inflight.length)"), "0");
  Run("document.querySelector('#replay-list .row[data-path$=\"bravo.StormReplay\"]').click()");
  EXPECT_EQ(Run("document.querySelector('#detail .detail-error-code').textContent"),
            "错误信息：解析录像文件出错：3");
}

// A replay the client cannot read says so in a player's words, with the
// client's own text (its code) in small type, and cannot be played or
// uploaded; renaming and deleting it still work.
TEST_F(IndexPageTest, AnUnreadableReplaySaysWhatIsWrongAndCannotBePlayedOrUploaded) {
  struct Case {
    const char* failure;  // the native side's text
    const char* title;
    const char* code;
  } cases[] = {
      {"解析录像文件出错：2", "录像文件已损坏或不完整", "错误信息：解析录像文件出错：2"},
      {"解析录像文件出错：4", "录像文件已损坏或不完整", "错误信息：解析录像文件出错：4"},
      // Both results missing: the native side gives no text. The file is
      // sound, and not called damaged.
      {"", "对局没有胜负结果", ""},
      {"文件不存在！", "找不到这个录像文件", "错误信息：文件不存在！"},
      // The client's temporary folder failed: the folder is named, the file
      // not called damaged.
      {"临时文件夹无法使用：/nonexistent", "临时文件夹无法使用",
       "错误信息：临时文件夹无法使用：/nonexistent"},
      // No reading program could be started: the file is not called damaged.
      {"录像读取程序无法启动，稍后会再次读取", "录像暂时无法读取",
       "错误信息：录像读取程序无法启动，稍后会再次读取"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    Open(std::string(kThree) + "fake.failures[a] = " + Quote(c.failure) + ";");
    Run("document.querySelector('#replay-list .row[data-path$=\"alpha.StormReplay\"]').click()");
    // A failure that is not the file's is read again once another read
    // works: the row's last word comes when every row has its answer.
    ASSERT_TRUE(
        WaitFor("MainPage.state.rows.every((r) => r.status === 'ok' || r.status === 'error') && "
                "MainPage.state.details.inflight.length === 0 && "
                "document.querySelector('#detail .detail-error')"));
    EXPECT_EQ(Run("document.querySelector('#detail .detail-error .state-title').textContent"),
              c.title);
    EXPECT_EQ(Run("(document.querySelector('#detail .detail-error-code') || {}).textContent || ''"),
              c.code);
    EXPECT_EQ(Run("[...document.querySelectorAll('#detail .detail-actions button')].map((b) => "
                  "b.innerText.trim() + (b.disabled ? ':off' : ':on')).join()"),
              "播放录像:off,重命名:on,上传:off,删除:on");
    // The code is set smaller than the words.
    EXPECT_EQ(Run("(() => { const c = document.querySelector('#detail .detail-error-code'); "
                  "return String(!c || parseFloat(getComputedStyle(c).fontSize) < "
                  "parseFloat(getComputedStyle(document.querySelector('#detail .detail-error "
                  ".state-title')).fontSize)); })()"),
              "true");
  }
}

// A row that failed for a reason that is not the file's (the client's
// temporary folder, a reading program that could not start) is read again
// when the player chooses it, and every such row once another read works;
// a row whose file is damaged is not read again for either.
TEST_F(IndexPageTest, RowsThatFailedForAPassingReasonAreReadAgain) {
  const char* const passing[] = {"临时文件夹无法使用：/tmp/full",
                                 "录像读取程序无法启动：没有足够的进程"};
  const std::string times_asked =
      "((p) => String(fake.asked('tb.action.get_replay_details').filter((a) => a[0] === "
      "p).length))";
  const std::string settled =
      "MainPage.state.rows.every((r) => r.status === 'ok' || r.status === 'error')";
  for (const char* failure : passing) {
    SCOPED_TRACE(failure);
    // Chosen by the player: the row is read again, and once it is read the
    // other row that failed so is read too; the damaged one never is.
    Open(std::string(kThree) + "fake.failures[a] = " + Quote(failure) +
         "; fake.failures[c] = " + Quote(failure) + "; window.A = a; window.C = c;");
    ASSERT_TRUE(WaitFor(settled));
    Run("fake.failures['/r/1-Hero-1-1/Multiplayer/bravo.StormReplay'] = '解析录像文件出错：2'; "
        "delete fake.failures[A]; delete fake.failures[C];");
    Run("document.querySelector('#replay-list .row[data-path$=\"alpha.StormReplay\"]').click()");
    ASSERT_TRUE(
        WaitFor("MainPage.state.byPath.get(A).status === 'ok' && "
                "MainPage.state.byPath.get(C).status === 'ok'"));
    EXPECT_EQ(Run(times_asked + "(A)"), "2");
    EXPECT_EQ(Run(times_asked + "(C)"), "2");
    EXPECT_EQ(Run("document.querySelector('#detail .banner-map').textContent"),
              "Tomb of the Spider Queen");
    EXPECT_EQ(Run("[...document.querySelectorAll('#detail .detail-actions button')].map((b) => "
                  "b.innerText.trim() + (b.disabled ? ':off' : ':on')).join()"),
              "播放录像:on,重命名:on,上传:on,删除:on");

    // A new replay that reads well: the rows that failed so are read again
    // without a click; while the cause lasts they fail again and stay so.
    Open(std::string(kThree) + "fake.failures[a] = " + Quote(failure) +
         "; fake.failures[c] = '解析录像文件出错：2'; window.A = a; window.C = c;");
    ASSERT_TRUE(WaitFor(settled));
    Run("document.querySelector('#replay-list .row[data-path$=\"charlie.StormReplay\"]').click()");
    Run("const d = '/r/1-Hero-1-1/Multiplayer/delta.StormReplay'; fake.docs[d] = fake.doc(d, "
        "'Alterac Pass', 1000, []); fake.deliver('tb.action.notifyReplayAdd', [d])");
    ASSERT_TRUE(WaitFor(times_asked + "(A) === '2' && " + settled));
    EXPECT_EQ(Run("MainPage.state.byPath.get(A).error"), failure);
    Run("delete fake.failures[A]; const e = '/r/1-Hero-1-1/Multiplayer/echo.StormReplay'; "
        "fake.docs[e] = fake.doc(e, 'Sky Temple', 1000, []); "
        "fake.deliver('tb.action.notifyReplayAdd', [e])");
    ASSERT_TRUE(WaitFor("MainPage.state.byPath.get(A).status === 'ok'"));
    EXPECT_EQ(Run(times_asked + "(A)"), "3");
    EXPECT_EQ(Run(times_asked + "(C)"), "1");
    EXPECT_EQ(Run("MainPage.state.byPath.get(C).error"), "解析录像文件出错：2");
    EXPECT_EQ(Run("String(MainPage.state.details.filled === "
                  "MainPage.state.rows.filter(MainPage.isFilled).length)"),
              "true");
  }
}

// The newest replay cannot be read: the page chose it for the player, so it
// gives way to the newest one that can; a replay the player chose stays.
TEST_F(IndexPageTest, TheReplayChosenAtStartIsTheNewestThatCanBeRead) {
  Open(std::string(kThree) + "fake.failures[b] = '解析录像文件出错：2';");
  ASSERT_TRUE(
      WaitFor("MainPage.state.rows.every((r) => r.status === 'ok' || r.status === 'error')"));
  EXPECT_EQ(Titles(), "bravo,alpha,charlie");
  EXPECT_EQ(Run("MainPage.state.byPath.get(MainPage.state.selected).title"), "alpha");
  EXPECT_EQ(Run("document.querySelector('#detail .banner-map').textContent"),
            "Tomb of the Spider Queen");
  EXPECT_EQ(Run("document.querySelector('#replay-list .row.selected .row-title-text').textContent"),
            "alpha");

  Run("document.querySelector('#replay-list .row[data-path$=\"bravo.StormReplay\"]').click()");
  EXPECT_EQ(Run("MainPage.state.byPath.get(MainPage.state.selected).title"), "bravo");
  EXPECT_TRUE(WaitFor("document.querySelector('#detail .detail-error')"));
}

// Files the client could not read at an earlier start come marked in the
// list: they are read after every other, in the order of the others, and
// are not chosen for the player; one the player picks is read at once.
TEST_F(IndexPageTest, FilesThatFailedBeforeAreReadLastAndNotChosen) {
  Open(
      "fake.many(30); fake.list[0].damaged = '1'; fake.list[3].damaged = '1'; "
      "fake.hold = true;");
  ASSERT_TRUE(WaitFor("fake.held.length === 2"));
  EXPECT_EQ(Run("MainPage.state.byPath.get(MainPage.state.selected).title"), "replay-00001");
  Run("fake.hold = false; fake.release()");
  ASSERT_TRUE(WaitFor("fake.answered === 30"));
  EXPECT_EQ(Run(std::string(kAskedNumbers) + ".join()"),
            "1,2,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,0,3");

  Open(
      "fake.many(30); fake.list[0].damaged = '1'; fake.list[3].damaged = "
      "'1'; "
      "fake.hold = true;");
  ASSERT_TRUE(WaitFor("fake.held.length === 2"));
  Run("document.querySelector('#replay-list .row[data-path$=\"00003.StormReplay\"]').click(); "
      "fake.release(1)");
  EXPECT_EQ(Run(std::string(kAskedNumbers) + "[2]"), "3");
}

// The details and their buttons follow what the list shows: a search that
// hides the chosen replay moves them to the first row it shows, or to none.
TEST_F(IndexPageTest, ASearchThatHidesTheChosenReplayMovesTheDetailsWithIt) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  Run("document.querySelector('#replay-list .row[data-path$=\"charlie.StormReplay\"]').click()");
  const std::string shown =
      "(MainPage.state.selected || '').replace(/^.*\\/|\\.StormReplay$/g, '') + '|' + "
      "(document.querySelector('#detail .banner-title') || {textContent: ''}).textContent + '|' + "
      "[...document.querySelectorAll('#detail .detail-actions button')].length";
  struct Case {
    const char* query;
    const char* shown;
  } cases[] = {
      {"raynor", "charlie|charlie|4"},  // still shown: stays
      {"kim", "bravo|bravo|4"},         // hidden: the first row shown
      {"no such replay", "||0"},        // nothing shown: no details, no delete
      {"", "bravo|bravo|4"},            // rows again: the first of them
  };
  for (const Case& c : cases) {
    Run(std::string("(() => { const s = document.getElementById('search'); s.value = ") +
        Quote(c.query) + "; s.dispatchEvent(new Event('input')); })()");
    EXPECT_EQ(Run(shown), c.shown) << c.query;
  }
}

// Renames as the player makes them, through the page's dialog.
class IndexPageRenameTest : public IndexPageTest {
 protected:
  // Types `title` into the rename dialog of the chosen replay and confirms;
  // the problem the dialog shows, if any.
  std::string Rename(const std::string& title) {
    Run("[...document.querySelectorAll('#detail .detail-actions button')].find((b) => "
        "b.innerText.includes('重命名')).click()");
    EXPECT_TRUE(WaitFor("document.querySelector('#overlay input')"));
    Run("document.querySelector('#overlay input').value = " + Quote(title) +
        "; [...document.querySelectorAll('#overlay .tb-dialog-foot button')].find((b) => "
        "b.innerText === '重命名').click()");
    const std::string problem =
        Run("(document.querySelector('#overlay .tb-dialog-note') || "
            "{textContent: ''}).textContent");
    if (!problem.empty()) Run("document.querySelector('#overlay .tb-dialog-foot button').click()");
    return problem;
  }
};

TEST_F(IndexPageRenameTest, WindowsDeviceNamesAreRefusedWithTheOtherInvalidNames) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("document.querySelector('#detail .detail-actions button')"));
  const std::string device = "名称不能是 CON、PRN、AUX、NUL、COM1、LPT1 等系统设备名";
  std::string wide;
  for (int i = 0; i < 81; ++i) wide += "录";
  const std::string wider = wide + "x";
  struct Case {
    const char* title;
    std::string problem;
  } cases[] = {
      {"CON", device},
      {"nul", device},
      {"Aux.txt", device},
      {"com1", device},
      {"LPT9.a.b", device},
      {"prn .x", device},
      {"a:b", "名称不能包含 \\ / : * ? \" < > | 等字符"},
      // With the extension, 255 bytes is the most a name can take.
      {wide.c_str(), ""},
      {wider.c_str(), "名称太长：文件名最多 255 字节（约 81 个汉字）"},
      {"COM10", ""},
      {"console", ""},
      {"my con", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rename(c.title), c.problem) << c.title;
    const int sent = std::stoi(Run("String(fake.asked('tb.action.rename_local_video').length)"));
    if (c.problem.empty()) {
      ASSERT_GT(sent, 0) << c.title;
      EXPECT_EQ(Run("fake.asked('tb.action.rename_local_video').pop()[1]"), c.title);
      // The answer frees the row for the next rename.
      Run("fake.deliver('tb.action.rename_local_video', [JSON.stringify({ret: 1, orifile: "
          "MainPage.state.selected, newfile: '', message: '修改失败，请手动修改'})])");
    }
  }
  EXPECT_EQ(Run("String(fake.asked('tb.action.rename_local_video').length)"), "4");
}

// A new title can sort the row far away: it stays chosen and in view.
TEST_F(IndexPageRenameTest, ARenamedRowStaysChosenAndInView) {
  // 200 replays of one time: the titles order them.
  Open(
      "for (let i = 0; i < 200; i++) { const p = '/r/1-Hero-1-1/Multiplayer/m' + "
      "String(i).padStart(3, '0') + '.StormReplay'; fake.list.push(fake.entry(p, "
      "'2024-01-01 10:00:00')); fake.docs[p] = fake.doc(p, 'Map', 600, []); }");
  ASSERT_TRUE(WaitFor("document.querySelector('#detail .detail-actions button')"));
  ASSERT_EQ(Run("MainPage.state.byPath.get(MainPage.state.selected).title"), "m000");
  ASSERT_EQ(Rename("zz 最后一场"), "");
  Run("fake.deliver('tb.action.rename_local_video', [JSON.stringify({ret: 0, orifile: "
      "'/r/1-Hero-1-1/Multiplayer/m000.StormReplay', newfile: "
      "'/r/1-Hero-1-1/Multiplayer/zz 最后一场.StormReplay', message: ''})])");
  EXPECT_EQ(Run("MainPage.state.byPath.get(MainPage.state.selected).title"), "zz 最后一场");
  EXPECT_EQ(Run("MainPage.visibleRows().pop().title"), "zz 最后一场");
  EXPECT_EQ(Run("document.querySelector('#detail .banner-title').textContent"), "zz 最后一场");
  // Its row is drawn, chosen, and inside the list's box.
  EXPECT_EQ(Run("(() => { const row = document.querySelector('#replay-list .row.selected'); "
                "const box = document.getElementById('replay-list').getBoundingClientRect(); "
                "if (!row) return 'not drawn'; const r = row.getBoundingClientRect(); "
                "return row.querySelector('.row-title-text').textContent + ' ' + "
                "(r.top >= box.top && r.bottom <= box.bottom ? 'in view' : 'out of view'); })()"),
            "zz 最后一场 in view");
}

// A row renamed (twice) while its details are being read: the answer names
// the file as asked for, and still fills the row under its new name.
TEST_F(IndexPageRenameTest, AnAnswerFindsARowRenamedWhileItWasRead) {
  Open(std::string(kThree) + "fake.hold = true;");
  ASSERT_TRUE(WaitFor("fake.held.length === 2"));
  const std::string folder = "/r/1-Hero-1-1/Multiplayer/";
  const auto renamed = [&](const std::string& from, const std::string& to) {
    Run("fake.deliver('tb.action.rename_local_video', [JSON.stringify({ret: 0, orifile: '" +
        folder + from + ".StormReplay', newfile: '" + folder + to +
        ".StormReplay', message: ''})])");
  };
  // The second request's row, answered first.
  renamed("alpha", "second");
  renamed("second", "third");
  Run("fake.held.reverse(); fake.hold = false; fake.release()");
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  EXPECT_EQ(Run("['third', 'bravo'].map((t) => MainPage.state.byPath.get('" + folder +
                "' + t + '.StormReplay').doc.mapName).join()"),
            "Tomb of the Spider Queen,Braxis Holdout");
  EXPECT_EQ(Run("MainPage.state.rows.map((r) => r.title).sort().join()"), "bravo,charlie,third");
  EXPECT_EQ(Run("String(MainPage.state.details.inflight.length + "
                "MainPage.state.details.renamed.size)"),
            "0");
}

// The account fields go over https alone: a sign-in answer whose upload
// address is anything else counts as one without an address, and an upload
// then says so, as for a missing address, and sends nothing.
TEST_F(IndexPageTest, AnUploadAddressOtherThanHttpsCountsAsNone) {
  const struct {
    const char* address;
    bool kept;
  } cases[] = {
      {"https://up.test/replay", true}, {"HTTPS://up.test/replay", true},
      {"http://up.test/replay", false}, {"HTTP://up.test/replay", false},
      {"//up.test/replay", false},      {"up.test/replay", false},
      {"ftp://up.test/replay", false},  {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Open(kThree);
    Run("fake.deliver('tb.action.loginSucc', [JSON.stringify({nickname: '玩家', uid: 42, "
        "access_token: 'tok', app_id: 'hos', t: '1', sign: 's', upload_url: " +
        Quote(c.address) + "})])");
    EXPECT_EQ(Run("MainPage.state.login.upload ? MainPage.state.login.upload.url : 'none'"),
              c.kept ? c.address : "none");
    Run("MainPage.upload(MainPage.state.rows[0])");
    EXPECT_EQ(Run("String(fake.asked('tb.action.upload_local_video').length)"), c.kept ? "1" : "0");
    if (!c.kept) {
      EXPECT_NE(Run("document.getElementById('toasts').innerText")
                    .find("当前登录信息中没有上传所需的账号数据，请重新登录"),
                std::string::npos);
    }
  }
}

// The drop-down's 论坛 leads where its 风暴坦布社区 does: to the community's
// pages, opened outside the client.
TEST_F(IndexPageTest, TheForumOpensTheCommunityPages) {
  Open(
      "window.ServiceHosts = {portal: 'http://portal.test/', community: 'http://bbs.test/'}; "
      "window.opened = []; window.open = (url) => { opened.push(url); return null; };");
  Run("fake.deliver('tb.action.visit_bbs', [])");
  EXPECT_EQ(Run("opened.join()"), "http://bbs.test/");
  EXPECT_EQ(Run("document.getElementById('toasts').innerText"), "");
}

// The window buttons carry their names in the page: a desktop tooltip would
// be a window of its own that stays over the drop-down the menu button
// opens. A press puts the name away.
TEST_F(IndexPageTest, TheWindowButtonsNamesStayInThePage) {
  Open(kThree);
  EXPECT_EQ(Run("String(document.querySelectorAll('.window-buttons [title]').length)"), "0")
      << Run("[...document.querySelectorAll('.window-buttons [title]')].map((e) => e.id).join()");
  EXPECT_EQ(Run("[...document.querySelectorAll('.window-buttons .tb-cap-btn')].map((b) => "
                "b.dataset.tip + '/' + b.getAttribute('aria-label')).join()"),
            "菜单/菜单,最小化/最小化,最小化到托盘/最小化到托盘,关闭/关闭");
  Run("document.getElementById('btn-menu').dispatchEvent(new PointerEvent('pointerdown', "
      "{bubbles: true}))");
  EXPECT_EQ(Run("String(document.getElementById('btn-menu').classList.contains('tip-off'))"),
            "true");
  Run("document.getElementById('btn-menu').dispatchEvent(new PointerEvent('pointerleave'))");
  EXPECT_EQ(Run("String(document.getElementById('btn-menu').classList.contains('tip-off'))"),
            "false");
}

// The caption's game start sends one "play_game" per press and then shows
// what the native side says of the game, as the status line does.
TEST_F(IndexPageTest, TheGameStartAsksOnceAndShowsWhetherTheGameRuns) {
  Open(kThree);
  const std::string button = "document.getElementById('btn-play-game')";
  const std::string shown = "(" + button + ".disabled ? 'disabled ' : '') + " + button +
                            ".innerText.trim() + ' | ' + (document.getElementById('st-game')"
                            ".hidden ? '' : document.getElementById('st-game').innerText.trim())";
  EXPECT_EQ(Run(shown), "启动游戏 | ");

  struct Step {
    const char* script;
    int starts_sent;  // "play_game" messages the page has sent by then
    const char* shown;
  } steps[] = {
      {"document.getElementById('btn-play-game').click()", 1, "disabled 正在启动… | "},
      // A second press before the answer sends nothing more.
      {"document.getElementById('btn-play-game').click()", 1, "disabled 正在启动… | "},
      {"fake.deliver('tb.action.play_game', [true])", 1, "disabled 游戏运行中 | 游戏运行中"},
      {"document.getElementById('btn-play-game').click()", 1, "disabled 游戏运行中 | 游戏运行中"},
      {"fake.deliver('tb.action.play_game', [false])", 1, "启动游戏 | 游戏未运行"},
      {"document.getElementById('btn-play-game').click()", 2, "disabled 正在启动… | "},
      {"fake.deliver('tb.action.play_game', [false])", 2, "启动游戏 | 游戏未运行"},
      // A game started by a replay's play shows the same.
      {"fake.deliver('tb.action.play_game', [true])", 2, "disabled 游戏运行中 | 游戏运行中"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.script);
    Run(step.script);
    EXPECT_EQ(Run("JSON.stringify(fake.asked('tb.action.play_game'))"),
              step.starts_sent == 1 ? "[[]]" : "[[],[]]");
    EXPECT_EQ(Run(shown), step.shown);
  }
}

// A replay's play sends its path; a refusal shows its Chinese text, never
// the answer object.
TEST_F(IndexPageTest, APlayRefusalShowsItsMessage) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("document.querySelector('#detail .detail-actions button')"));
  Run("[...document.querySelectorAll('#detail .detail-actions button')].find((b) => "
      "b.innerText.includes('播放录像')).click()");
  EXPECT_EQ(Run("JSON.stringify(fake.asked('tb.action.play_local_video'))"),
            "[[\"/r/1-Hero-1-1/Multiplayer/bravo.StormReplay\"]]");
  Run("fake.deliver('tb.action.play_local_video', ['{\\n   \"message\": \"游戏录像版本不匹配\","
      "\\n   \"ret\": 1\\n}\\n'])");
  EXPECT_EQ(Run("document.getElementById('toasts').lastElementChild.innerText.trim()"),
            "游戏录像版本不匹配");
  EXPECT_EQ(Run("String(document.body.innerText.includes('\"ret\"'))"), "false");
}

// While the client waits for the game it started for a replay, the page
// says so and neither the play nor the start button asks again; when the
// wait ends without the game the page says the replay was not played, and
// when the game came nothing more is said.
TEST_F(IndexPageTest, WhileTheGameStartsThePageWaitsAndSaysHowItEnded) {
  Open(kThree);
  const std::string play_button =
      "[...document.querySelectorAll('#detail .detail-actions button')].find((b) => "
      "b.innerText.includes('播放录像'))";
  ASSERT_TRUE(WaitFor(play_button));
  const std::string shown =
      "(document.getElementById('btn-play-game').disabled ? 'disabled ' : '') + "
      "document.getElementById('btn-play-game').innerText.trim() + ' | ' + "
      "(document.getElementById('st-game').hidden ? '' : "
      "document.getElementById('st-game').innerText.trim()) + ' | ' + (" +
      play_button + ".disabled ? 'play disabled' : 'play')";
  const std::string waiting = "'{\\n   \"message\": \"正在等待游戏启动…\",\\n   \"ret\": 2\\n}\\n'";
  struct Step {
    const char* what;
    std::string script;
    const char* shown;
  } steps[] = {
      {"the play button", play_button + ".click()", "启动游戏 |  | play"},
      {"the wait begins", "fake.deliver('tb.action.play_local_video', [" + waiting + "])",
       "disabled 正在等待游戏启动… | 正在等待游戏启动… | play disabled"},
      {"the start's own notice", "fake.deliver('tb.action.play_game', [true])",
       "disabled 正在等待游戏启动… | 正在等待游戏启动… | play disabled"},
      {"presses meanwhile",
       play_button + ".click(); document.getElementById('btn-play-game').click()",
       "disabled 正在等待游戏启动… | 正在等待游戏启动… | play disabled"},
      {"the wait ends without the game",
       "fake.deliver('tb.action.play_local_video', ['{\"message\": \"游戏没有启动，录像未播放\", "
       "\"ret\": 1}'])",
       "disabled 游戏运行中 | 游戏运行中 | play"},
      {"the game poll", "fake.deliver('tb.action.play_game', [false])",
       "启动游戏 | 游戏未运行 | play"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Run(step.script);
    EXPECT_EQ(Run(shown), step.shown);
    EXPECT_EQ(Run("String(fake.asked('tb.action.play_local_video').length)"), "1");
    EXPECT_EQ(Run("String(fake.asked('tb.action.play_game').length)"), "0");
  }
  EXPECT_EQ(Run("document.getElementById('toasts').lastElementChild.innerText.trim()"),
            "游戏没有启动，录像未播放");

  // A game that comes ends the wait without a word.
  Run(play_button + ".click()");
  Run("fake.deliver('tb.action.play_local_video', [" + waiting + "])");
  Run("fake.deliver('tb.action.play_local_video', ['{\"ret\": 0}'])");
  EXPECT_EQ(Run(shown), "启动游戏 | 游戏未运行 | play");
  EXPECT_EQ(Run("String(document.getElementById('toasts').innerText.includes('无法播放'))"),
            "false");
}

TEST_F(IndexPageTest, TheChosenRowAndTheRowsInViewAreReadFirstAFewAtATime) {
  Open("fake.many(500); fake.hold = true;");
  ASSERT_TRUE(WaitFor("fake.held.length === 2"));
  EXPECT_EQ(Run(std::string(kAskedNumbers) + ".join()"), "0,1");
  // The list shows at once, with only the rows in view drawn.
  EXPECT_EQ(Run("String(MainPage.state.order.length)"), "500");
  EXPECT_LT(std::stoi(Run("String(document.querySelectorAll('#replay-list .row').length)")), 40);

  // Scrolled to the middle: the rows now in view go before the rest.
  Run("document.getElementById('replay-list').scrollTop = 300 * 62 + 6");
  ASSERT_TRUE(
      WaitFor("document.querySelector('#replay-list .row[data-path$=\"00300.StormReplay\"]')"));
  Run("fake.release(2)");
  EXPECT_EQ(Run(std::string(kAskedNumbers) + ".slice(2).join()"), "300,301");

  // A replay chosen far off jumps the queue.
  Run("document.getElementById('replay-list').dispatchEvent(new KeyboardEvent('keydown', "
      "{key: 'End', bubbles: true, cancelable: true}))");
  Run("fake.release(1)");
  EXPECT_EQ(Run(std::string(kAskedNumbers) + "[4]"), "499");
  Run("fake.release(1)");
  EXPECT_GE(std::stoi(Run(std::string(kAskedNumbers) + "[5]")), 480) << "a row in view at the end";
  Run("fake.release()");
  EXPECT_EQ(Run("MainPage.ui.detail.querySelector('.banner-map').textContent"),
            "Map 2");  // 499 % 7

  // The rest fill in the background, each asked once, never more than two
  // waiting.
  Run("fake.hold = false; fake.release()");
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  EXPECT_EQ(Run("String(fake.asked('tb.action.get_replay_details').length)"), "500");
  EXPECT_EQ(Run("String(new Set(" + std::string(kAskedNumbers) + ").size)"), "500");
  EXPECT_EQ(Run("String(fake.maxInFlight)"), "2");
  EXPECT_EQ(Run("document.getElementById('st-work').hidden ? 'idle' : 'busy'"), "idle");
}

// While a library is read, the status line shows how far on a bar that
// stands still between answers, and nothing on it or in the list (rows not
// read yet included) moves, which would paint the window all the time the
// reading takes.
TEST_F(IndexPageTest, TheReadingShowsHowFarAndNothingMoves) {
  Open("fake.many(200); fake.hold = true;");
  ASSERT_TRUE(WaitFor("fake.held.length === 2"));
  Run("fake.release(2)");
  ASSERT_TRUE(WaitFor("document.getElementById('st-work').textContent === '读取对局信息 2/200'"));
  EXPECT_EQ(Run("document.querySelector('#st-work .st-progress > i').style.width"), "1%");
  ASSERT_EQ(Run("String(document.querySelectorAll('#replay-list .map-tile.unknown').length > 0)"),
            "true");
  EXPECT_EQ(Run("String(document.getAnimations().filter((a) => a.effect && a.effect.target && "
                "a.effect.target.closest('.statusbar, #replay-list')).length)"),
            "0");
  Run("fake.hold = false; fake.release()");
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  EXPECT_EQ(Run("document.getElementById('st-work').hidden ? 'idle' : 'busy'"), "idle");
}

TEST_F(IndexPageTest, OneAnswerRedrawsOneRow) {
  for (int size : {50, 5000}) {
    Open("fake.many(" + std::to_string(size) + "); fake.hold = true;");
    ASSERT_TRUE(WaitFor("fake.held.length === 2"));
    // The list drawn once its size is known, before watching it.
    Run("window.settled = false; requestAnimationFrame(() => requestAnimationFrame(() => settled = "
        "true))");
    ASSERT_TRUE(WaitFor("settled"));
    Run("window.touched = new Set(); new MutationObserver((records) => { for (const m of records) "
        "{ "
        "const n = m.target.nodeType === 1 ? m.target : m.target.parentElement; const row = n && "
        "n.closest('.row'); touched.add(row ? row.dataset.path : m.type + ':' + n.className); } })"
        ".observe(document.getElementById('replay-list'), {subtree: true, childList: true, "
        "attributes: true, characterData: true})");
    Run("fake.release(1)");
    ASSERT_TRUE(WaitFor("touched.size > 0"));
    EXPECT_EQ(Run("Array.from(touched).join()"),
              "/r/1-Hero-1-1/Multiplayer/replay-00000.StormReplay")
        << size << " rows";
  }
}

TEST_F(IndexPageTest, ANewReplayIsReadAtOnceAndTakesItsPlace) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  Run("const d = '/r/1-Hero-1-1/Multiplayer/delta.StormReplay'; fake.docs[d] = fake.doc(d, "
      "'Alterac Pass', 1000, []); fake.deliver('tb.action.notifyReplayAdd', [d])");
  ASSERT_TRUE(WaitFor(
      "MainPage.state.byPath.get('/r/1-Hero-1-1/Multiplayer/delta.StormReplay').status === 'ok'"));
  // Dated now: the newest.
  EXPECT_EQ(Titles(), "delta,bravo,alpha,charlie");
  EXPECT_EQ(DrawnTitles(), "delta,bravo,alpha,charlie");
}

// A replay read while it was still being written fails; once the client
// says the file changed, its row is read again and shows the new result,
// the details pane too. An answer on its way when the news comes may be of
// the old content: the row is read once more after it. Another file's row
// and a replay the page does not list are left alone.
TEST_F(IndexPageTest, AChangedReplayIsReadAgainAndShowsItsNewResult) {
  Open(std::string(kThree) + "fake.failures[a] = '解析录像文件出错：2';");
  Run("window.A = '/r/1-Hero-1-1/Multiplayer/alpha.StormReplay'; "
      "window.B = '/r/1-Hero-1-1/Multiplayer/bravo.StormReplay'");
  ASSERT_TRUE(
      WaitFor("MainPage.state.rows.every((r) => r.status === 'ok' || r.status === 'error')"));
  Run("document.querySelector('#replay-list .row[data-path$=\"alpha.StormReplay\"]').click()");
  ASSERT_TRUE(WaitFor("document.querySelector('#detail .detail-error')"));
  const std::string asked_a =
      "String(fake.asked('tb.action.get_replay_details').filter((p) => p[0] === A).length)";
  const std::string asked_b =
      "String(fake.asked('tb.action.get_replay_details').filter((p) => p[0] === B).length)";
  EXPECT_EQ(Run(asked_a), "1");

  // Complete now.
  Run("delete fake.failures[A]; fake.deliver('tb.action.notifyReplayChanged', [A]); "
      "fake.deliver('tb.action.notifyReplayChanged', ['/r/elsewhere.StormReplay'])");
  ASSERT_TRUE(WaitFor("MainPage.state.byPath.get(A).status === 'ok'"));
  EXPECT_EQ(Run(asked_a), "2");
  EXPECT_EQ(Run(asked_b), "1");
  EXPECT_EQ(Run("String(!!document.querySelector('#detail .detail-error'))"), "false");
  EXPECT_EQ(Run("document.querySelector('#detail .banner-map').textContent"),
            "Tomb of the Spider Queen");

  // Changed again while being asked: the answer of the old content is
  // followed by a new question.
  Run("fake.hold = true; fake.failures[A] = '解析录像文件出错：2'; "
      "fake.deliver('tb.action.notifyReplayChanged', [A])");
  ASSERT_TRUE(WaitFor("fake.held.length === 1"));
  Run("delete fake.failures[A]; fake.deliver('tb.action.notifyReplayChanged', [A]); "
      "fake.hold = false; fake.release()");
  ASSERT_TRUE(
      WaitFor("MainPage.state.byPath.get(A).status === 'ok' && "
              "fake.asked('tb.action.get_replay_details').filter((p) => p[0] === A).length === 4"));
  EXPECT_EQ(Run("MainPage.state.byPath.get(A).error"), "");
}

// A replay the game is still writing: its row says so, with no failure
// mark, and is not read until the client says it has settled; then it is
// read and filled. So too a new replay told as being written as it comes,
// and one whose answer (of a part) was on its way when the news came.
TEST_F(IndexPageTest, AReplayStillBeingWrittenSaysSoAndIsReadOnceComplete) {
  Open(kThree);
  ASSERT_TRUE(WaitFor("MainPage.state.rows.every((r) => r.status === 'ok')"));
  Run("window.A = '/r/1-Hero-1-1/Multiplayer/alpha.StormReplay'; "
      "window.D = '/r/1-Hero-1-1/Multiplayer/delta.StormReplay'; "
      "window.E = '/r/1-Hero-1-1/Multiplayer/echo.StormReplay'; "
      "for (const p of [D, E]) fake.docs[p] = fake.doc(p, 'Alterac Pass', 1000, []); "
      "window.asked = (p) => fake.asked('tb.action.get_replay_details').filter((a) => a[0] === "
      "p).length; "
      "window.rowOf = (p) => document.querySelector('#replay-list .row[data-path=\"' + p + "
      "'\"]'); "
      "window.shows = (p) => rowOf(p) ? rowOf(p).querySelector('.row-map').textContent + ' ' + "
      "rowOf(p).querySelector('.map-tile').className + ' [' + "
      "rowOf(p).querySelector('.map-tile').textContent + ']' : 'no row';");
  const std::string writing = "录像正在写入… map-tile unknown []";

  // A listed replay written again, chosen: the row and the details wait.
  Run("rowOf(A).click()");
  ASSERT_TRUE(
      WaitFor("document.querySelector('#detail .banner-map').textContent === 'Tomb of the "
              "Spider Queen'"));
  Run("fake.failures[A] = '解析录像文件出错：2'; fake.deliver('tb.action.notifyReplayWriting', "
      "[A])");
  EXPECT_EQ(writing, Run("shows(A)"));
  EXPECT_EQ("录像正在写入…", Run("document.querySelector('#detail .banner-map').textContent"));
  EXPECT_EQ("false", Run("String(!!document.querySelector('#detail .detail-error'))"));

  // A new one told as being written as it comes: listed, not read.
  Run("fake.failures[D] = '解析录像文件出错：2'; fake.deliver('tb.action.notifyReplayWriting', "
      "[D]); fake.deliver('tb.action.notifyReplayAdd', [D])");
  // One whose answer, of a part, is on its way when the news comes.
  Run("fake.hold = true; fake.failures[E] = '解析录像文件出错：2'; "
      "fake.deliver('tb.action.notifyReplayAdd', [E])");
  ASSERT_TRUE(WaitFor("fake.held.length === 1"));
  Run("fake.deliver('tb.action.notifyReplayWriting', [E]); fake.hold = false; fake.release()");
  ASSERT_TRUE(WaitFor("fake.answered >= 4"));
  testing_support::PumpFor(std::chrono::milliseconds(300));
  for (const char* name : {"A", "D", "E"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(writing, Run(std::string("shows(") + name + ")"));
  }
  EXPECT_EQ("1", Run("String(asked(A))"));
  EXPECT_EQ("0", Run("String(asked(D))"));
  EXPECT_EQ("1", Run("String(asked(E))"));

  // Complete: each is read once more and filled.
  Run("fake.failures = {}; for (const p of [A, D, E]) "
      "fake.deliver('tb.action.notifyReplayChanged', [p])");
  ASSERT_TRUE(WaitFor("[A, D, E].every((p) => MainPage.state.byPath.get(p).status === 'ok')"))
      << Run("[A, D, E].map(shows).join(' | ')");
  EXPECT_EQ("2", Run("String(asked(A))"));
  EXPECT_EQ("1", Run("String(asked(D))"));
  EXPECT_EQ("2", Run("String(asked(E))"));
  EXPECT_EQ("Alterac Pass", Run("rowOf(D).querySelector('.row-map').textContent"));
  EXPECT_EQ("Tomb of the Spider Queen",
            Run("document.querySelector('#detail .banner-map').textContent"));
}

// A first start without the game: the page leads with what to do and a
// button that goes there; the places the client searched follow below, the
// list says nothing of matches to come, and the tools stay below it all.
TEST_F(IndexPageTest, WithoutTheGameThePageLeadsWithWhatToDo) {
  Open("");
  std::string looked = "已查找以下位置，均未找到游戏的录像文件夹：";
  for (int i = 0; i < 12; i++) looked += "~/.local/share/place" + std::to_string(i) + "/*、";
  Run("fake.deliver('tb.action.get_replay_folder', [false, " + Quote(looked) + ", ''])");
  ASSERT_TRUE(WaitFor("!document.getElementById('replay-folder').hidden"));
  const std::string box = "document.getElementById('replay-folder')";
  EXPECT_EQ(Run(box + ".querySelector('.game-missing-title').innerText"), "没有找到风暴英雄");
  EXPECT_EQ(Run("String(" + box +
                ".querySelector('.game-missing-lead').getBoundingClientRect()"
                ".bottom <= " +
                box +
                ".querySelector('.game-missing-searched')"
                ".getBoundingClientRect().top)"),
            "true");
  EXPECT_EQ(Run(box + ".querySelector('.game-missing-searched').textContent"), looked);
  EXPECT_EQ(Run("document.getElementById('list-state').textContent"), "");
  EXPECT_EQ(Run("String(document.querySelector('.list-tools').getBoundingClientRect().top >= " +
                box + ".getBoundingClientRect().bottom)"),
            "true");

  Run(box + ".querySelector('.game-missing-lead button').click()");
  EXPECT_EQ(Run("String(!document.getElementById('section-settings').hidden)"), "true");
  EXPECT_EQ(Run("document.activeElement.id"), "set-game_path");

  // Once the game's folder is found, the list says what it waits for.
  Run("fake.deliver('tb.action.get_replay_folder', [true, '~/Games/hots', '/home/me/Games/hots'])");
  EXPECT_EQ(Run(box + ".textContent"), "~/Games/hots");
  EXPECT_EQ(Run("document.getElementById('list-state').textContent"),
            "还没有找到录像完成一局游戏后，新录像会自动出现在这里");
}

// The game folder's state is told in one wording: the status line, the
// settings panel after a browse, and a save answer once, never again for a
// save that leaves the folder alone.
TEST_F(IndexPageTest, TheGameFolderIsAnsweredInOneWordingAndOncePerChange) {
  Open(
      "fake.exists = (p) => p === '/games/hots/Heroes of the Storm.exe';"
      "window.tbQuery = function (q) {"
      "  const r = String(q.request);"
      "  fake.sent.push(['query', [r]]);"
      "  if (r.startsWith('SelectPath:')) { setTimeout(() => q.onSuccess(fake.chosen), 0); return; "
      "}"
      "  const path = r.slice('isFileExist:'.length);"
      "  setTimeout(() => q.onSuccess('{ret:' + fake.exists(path) + '}'), 0);"
      "};");
  const std::string status = "document.getElementById('st-folder').innerText.trim()";
  const std::string check = "document.getElementById('folder-check').textContent";
  // Counted as they are made: a toast leaves the page after a while.
  Run("window.toasted = []; const toast = MainPage.toast; MainPage.toast = function (t, k) { "
      "toasted.push(t); return toast(t, k); }");
  const std::string saved_toasts = "String(toasted.filter((t) => t.includes('设置已保存')).length)";
  ASSERT_TRUE(WaitFor(status + " === '游戏目录：未设置'"));
  Run("document.getElementById('tab-settings').click()");
  EXPECT_TRUE(WaitFor(check + " === '游戏目录：未设置'")) << Run(check);

  struct Step {
    const char* folder;  // chosen with 浏览…
    const char* words;
    int saved_toasts;  // "设置已保存" shown by then
  } steps[] = {
      {"/games/empty", "游戏目录：未找到游戏（目录中没有 Heroes of the Storm.exe）", 0},
      {"/games/hots", "游戏目录：已找到游戏", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.folder);
    Run("fake.chosen = " + Quote(step.folder));
    Run("[...document.querySelectorAll('#section-settings button')].find((b) => "
        "b.innerText.includes('浏览')).click()");
    EXPECT_TRUE(WaitFor(check + " === " + Quote(step.words))) << Run(check);
    Run("document.getElementById('settings-apply').click()");
    EXPECT_TRUE(WaitFor(status + " === " + Quote(step.words))) << Run(status);
    // The folder's check has been answered by now: whatever the save says
    // has been said.
    Run("new Promise((r) => setTimeout(r, 50))");
    EXPECT_TRUE(WaitFor(saved_toasts + " === '" + std::to_string(step.saved_toasts) + "'"))
        << Run(saved_toasts);
  }
  // A save that leaves the folder alone is simply saved.
  Run("document.getElementById('set-x64client').click()");
  Run("document.getElementById('settings-apply').click()");
  EXPECT_TRUE(WaitFor(saved_toasts + " === '2'")) << Run(saved_toasts);
}

// The client's notices come as alert() calls, at start among others: one
// open must not hold the page back. The rows go on filling beneath it, it
// says the same text in the page's own dialog, and its 确定 closes it.
TEST_F(IndexPageTest, ANoticeLeavesThePageWorkingBeneathIt) {
  Open("fake.many(12); fake.hold = true;");
  // As the client runs it: a script of its own, in the page's main world.
  Run("setTimeout(() => alert('检查更新失败，请稍后再试 0x08001！'), 0)");
  EXPECT_TRUE(WaitFor("(fake.release(), MainPage.state.details.filled === 12)"))
      << Run("MainPage.state.details.filled");
  EXPECT_TRUE(browser_dialogs_.empty());
  const std::string notice = "document.querySelector('#overlay:not([hidden]) .tb-dialog')";
  ASSERT_EQ("true", Run("String(!!" + notice + ")"));
  EXPECT_EQ("检查更新失败，请稍后再试 0x08001！",
            Run(notice + ".querySelector('.tb-dialog-body').innerText.trim()"));
  EXPECT_EQ("0", Run("String(document.querySelectorAll('#replay-list .row-map.pending').length)"));
  Run("[...document.querySelectorAll('#overlay button')].find((b) => b.innerText.trim() === "
      "'确定').click()");
  EXPECT_EQ("true", Run("String(document.getElementById('overlay').hidden)"));

  // A question still asks the browser's way: its answer is what the caller
  // waits for.
  Run("setTimeout(() => window.asked = confirm('确定吗？'), 0)");
  EXPECT_TRUE(PumpUntil([&] { return !browser_dialogs_.empty(); }));
}

}  // namespace
