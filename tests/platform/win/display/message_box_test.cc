// The message box.
#include "platform/win/ui/message_box.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_state.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using namespace win;
using window_test::PumpUntil;
using window_test::WindowLayerTest;

using MessageBoxTest = WindowLayerTest;

// Returns the last visible message dialog among GTK's toplevels, or null. Only the list is freed,
// not the windows in it.
GtkMessageDialog* OpenBox() {
  GtkMessageDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_MESSAGE_DIALOG(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// The box's "text" or "secondary-text".
std::string BoxText(GtkMessageDialog* box, const char* property = "text") {
  gchar* text = nullptr;
  // The string property comes back as a copy, which is freed once copied.
  g_object_get(box, property, &text, nullptr);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// What InspectAndAnswer records from inside the box's loop, plus the owner to check and the
// response to give. The default response is OK.
struct BoxSeen {
  HWND owner = nullptr;
  std::string title;
  std::string text;
  bool owner_enabled = true;
  bool transient_for_owner = false;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  gint answer = GTK_RESPONSE_OK;
};

// Looks at the open box from inside its loop, then answers it as the user
// would.
gboolean InspectAndAnswer(gpointer data) {
  auto* seen = static_cast<BoxSeen*>(data);
  GtkMessageDialog* box = OpenBox();
  // If the box is not up yet, the idle source stays and retries on the next idle pass.
  if (box == nullptr) return G_SOURCE_CONTINUE;
  seen->title = gtk_window_get_title(GTK_WINDOW(box));
  seen->text = BoxText(box);
  g_object_get(box, "message-type", &seen->type, nullptr);
  // Read while the box is still open, so it tells whether the owner is disabled during the box.
  seen->owner_enabled = IsWindowEnabled(seen->owner);
  seen->transient_for_owner =
      seen->owner != nullptr &&
      gtk_window_get_transient_for(GTK_WINDOW(box)) == GetGtkWindow(seen->owner);
  // Responding ends the box's loop, so the blocked MessageBox call returns.
  gtk_dialog_response(GTK_DIALOG(box), seen->answer);
  return G_SOURCE_REMOVE;
}

TEST_F(MessageBoxTest, TheStartUpFailureBoxShowsItsTextAndAnswersOk) {
  BoxSeen seen;
  // MessageBox blocks in its own loop, so the inspection is queued as an idle callback before the
  // call.
  g_idle_add(InspectAndAnswer, &seen);
  EXPECT_EQ(IDOK, MessageBox(nullptr, "初始化失败，请重新运行坦布客户端", "提示", MB_OK));
  EXPECT_EQ("提示", seen.title);
  EXPECT_EQ("初始化失败，请重新运行坦布客户端", seen.text);
  // MB_OK without an icon flag gives GTK_MESSAGE_OTHER.
  EXPECT_EQ(GTK_MESSAGE_OTHER, seen.type);
  EXPECT_EQ(nullptr, OpenBox());
}

TEST_F(MessageBoxTest, AnOwnedBoxDisablesItsOwnerOnlyWhileOpenAndClosingAnswersOk) {
  BoxSeen seen;
  seen.owner = MakeWindow(0, 0, 300, 200);
  seen.answer = GTK_RESPONSE_DELETE_EVENT;  // closed by the window manager
  g_idle_add(InspectAndAnswer, &seen);
  // Even a window-manager close is reported as IDOK.
  EXPECT_EQ(IDOK, MessageBox(seen.owner, "text", "title", MB_OK | MB_ICONWARNING));
  EXPECT_FALSE(seen.owner_enabled);
  EXPECT_TRUE(seen.transient_for_owner);
  EXPECT_EQ(GTK_MESSAGE_WARNING, seen.type);
  // The owner is enabled again once the box returns.
  EXPECT_TRUE(IsWindowEnabled(seen.owner));
}

TEST_F(MessageBoxTest, PostedMessagesKeepFlowingWhileTheBoxIsOpen) {
  BoxSeen seen;
  bool arrived_while_open = false;
  // The handler queues the answer only when 2051 arrives, so MessageBox can return only after the
  // box's loop has delivered the post.
  HWND hwnd = MakeWindow(0, 0, 100, 100, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == 2051) {
      arrived_while_open = OpenBox() != nullptr;
      g_idle_add(InspectAndAnswer, &seen);
    }
    return DefWindowProc(h, message, w, l);
  });
  PostMessage(hwnd, 2051, 0, 0);
  EXPECT_EQ(IDOK, MessageBox(nullptr, "wait", "title", MB_OK));
  EXPECT_TRUE(arrived_while_open);
}

TEST_F(MessageBoxTest, ButtonSetsOtherThanOkShowNothing) {
  // Button sets other than OK return 0 at once, with no box.
  EXPECT_EQ(0, MessageBox(nullptr, "question", "title", 0x00000001 /* OK and Cancel */));
  EXPECT_EQ(0, MessageBox(nullptr, "question", "title", 0x00000004 /* Yes and No */));
  EXPECT_EQ(nullptr, OpenBox());
}

// The question does not wait: the caller goes on, its owner keeps working,
// and the answer comes once, with the button's place or -1 however the box
// went without one.
TEST_F(MessageBoxTest, AQuestionAnswersLaterOnceWithTheChosenButton) {
  const std::vector<std::string> buttons{"取消", "最小化到托盘", "退出"};
  struct Case {
    const char* what;
    std::function<void(GtkWidget* box, HWND owner, std::unique_ptr<QuestionBox>& question)> act;
    int answer;  // -2: no answer at all
  };
  // Enter answers 2 because Ask below names index 2 as the default. The window-manager close and
  // the owner's end answer -1, and taking the question away gives no answer at all.
  const Case cases[] = {
      {"the first button",
       [](GtkWidget* box, HWND, auto&) {
         gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), 0)));
       },
       0},
      {"the last button",
       [](GtkWidget* box, HWND, auto&) {
         gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), 2)));
       },
       2},
      {"Enter takes the default",
       [](GtkWidget* box, HWND, auto&) { gtk_window_activate_default(GTK_WINDOW(box)); }, 2},
      {"closed by the window manager",
       [](GtkWidget* box, HWND, auto&) {
         gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
       },
       -1},
      {"the owner ended", [](GtkWidget*, HWND owner, auto&) { DestroyWindow(owner); }, -1},
      {"the question taken away", [](GtkWidget*, HWND, auto& question) { question.reset(); }, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HWND owner = MakeWindow(0, 0, 300, 200);
    // Held in a unique_ptr so one case can destroy it while the box is open.
    auto question = std::make_unique<QuestionBox>();
    std::vector<int> answers;
    // Ask returns at once. Its arguments are owner, title, text, secondary text, labels, default
    // index and callback.
    ASSERT_TRUE(question->Ask(owner, "关闭风暴坦布", "要退出吗？", "页面没有响应。", buttons, 2,
                              [&](int button) { answers.push_back(button); }));
    ASSERT_TRUE(question->open());
    GtkWidget* box = static_cast<GtkWidget*>(question->native_window());
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(buttons, testing_support::DialogButtonLabels(box));
    EXPECT_EQ("关闭风暴坦布", std::string(gtk_window_get_title(GTK_WINDOW(box))));
    EXPECT_EQ("要退出吗？", BoxText(GTK_MESSAGE_DIALOG(box)));
    EXPECT_EQ("页面没有响应。", BoxText(GTK_MESSAGE_DIALOG(box), "secondary-text"));
    EXPECT_EQ(GetGtkWindow(owner), gtk_window_get_transient_for(GTK_WINDOW(box)));
    // Nothing waits and nothing is held: the owner takes input meanwhile.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(IsWindowEnabled(owner));

    // Asked again while open: the same box, and only the first answer.
    ASSERT_TRUE(question->Ask(owner, "x", "y", "", {"z"}, 0, [&](int) { answers.push_back(99); }));
    // The second callback would push 99, so the exact answer vectors below prove that it never
    // runs.
    EXPECT_EQ(box, question->native_window());

    c.act(box, owner, question);
    // Some actions end the box only on a later pass, so the loop is pumped until it is gone.
    PumpUntil([&] { return OpenBox() == nullptr; });
    EXPECT_EQ(nullptr, OpenBox());
    if (c.answer == -2) {
      EXPECT_TRUE(answers.empty());
    } else {
      EXPECT_EQ(std::vector<int>{c.answer}, answers);
      // Once answered, the question no longer counts as open.
      EXPECT_FALSE(question->open());
    }
    // In the owner-ended case the window is already gone.
    if (IsWindow(owner)) DestroyWindow(owner);
  }
}

TEST_F(MessageBoxTest, AQuestionWithoutButtonsShowsNothing) {
  QuestionBox question;
  bool answered = false;
  // An empty button list fails at once: nothing is shown and the callback never runs.
  EXPECT_FALSE(question.Ask(nullptr, "title", "text", "", {}, 0, [&](int) { answered = true; }));
  EXPECT_FALSE(question.open());
  EXPECT_EQ(nullptr, OpenBox());
  EXPECT_FALSE(answered);
}

}  // namespace
