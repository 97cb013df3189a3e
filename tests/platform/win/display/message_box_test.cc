// The message box.
#include "platform/win/ui/message_box.h"

#include <string>

#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_messaging.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using namespace win;
using window_test::WindowLayerTest;

using MessageBoxTest = WindowLayerTest;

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

std::string BoxText(GtkMessageDialog* box) {
  gchar* text = nullptr;
  g_object_get(box, "text", &text, nullptr);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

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
  if (box == nullptr) return G_SOURCE_CONTINUE;
  seen->title = gtk_window_get_title(GTK_WINDOW(box));
  seen->text = BoxText(box);
  g_object_get(box, "message-type", &seen->type, nullptr);
  seen->owner_enabled = IsWindowEnabled(seen->owner);
  seen->transient_for_owner =
      seen->owner != nullptr &&
      gtk_window_get_transient_for(GTK_WINDOW(box)) == GetGtkWindow(seen->owner);
  gtk_dialog_response(GTK_DIALOG(box), seen->answer);
  return G_SOURCE_REMOVE;
}

TEST_F(MessageBoxTest, TheStartUpFailureBoxShowsItsTextAndAnswersOk) {
  BoxSeen seen;
  g_idle_add(InspectAndAnswer, &seen);
  EXPECT_EQ(IDOK, MessageBox(nullptr, "初始化失败，请重新运行坦布客户端", "提示", MB_OK));
  EXPECT_EQ("提示", seen.title);
  EXPECT_EQ("初始化失败，请重新运行坦布客户端", seen.text);
  EXPECT_EQ(GTK_MESSAGE_OTHER, seen.type);
  EXPECT_EQ(nullptr, OpenBox());
}

TEST_F(MessageBoxTest, AnOwnedBoxDisablesItsOwnerOnlyWhileOpenAndClosingAnswersOk) {
  BoxSeen seen;
  seen.owner = MakeWindow(0, 0, 300, 200);
  seen.answer = GTK_RESPONSE_DELETE_EVENT;  // closed by the window manager
  g_idle_add(InspectAndAnswer, &seen);
  EXPECT_EQ(IDOK, MessageBox(seen.owner, "text", "title", MB_OK | MB_ICONWARNING));
  EXPECT_FALSE(seen.owner_enabled);
  EXPECT_TRUE(seen.transient_for_owner);
  EXPECT_EQ(GTK_MESSAGE_WARNING, seen.type);
  EXPECT_TRUE(IsWindowEnabled(seen.owner));
}

TEST_F(MessageBoxTest, PostedMessagesKeepFlowingWhileTheBoxIsOpen) {
  BoxSeen seen;
  bool arrived_while_open = false;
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
  EXPECT_EQ(0, MessageBox(nullptr, "question", "title", 0x00000001 /* OK and Cancel */));
  EXPECT_EQ(0, MessageBox(nullptr, "question", "title", 0x00000004 /* Yes and No */));
  EXPECT_EQ(nullptr, OpenBox());
}

}  // namespace
