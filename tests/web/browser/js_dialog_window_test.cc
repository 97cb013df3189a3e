// The alert, confirm and prompt windows without a display: what they tell
// their page, how they answer the page's waiting call, and the road of a
// posted dialog when no window takes it.
#include <string>

#include <gtest/gtest.h>

#include "platform/cef/common/cef_values.h"
#include "platform/win/window_messages.h"
#include "tests/platform/cef/common/fake_browser.h"
#include "tests/web/browser/fake_js_dialog_callback.h"
#include "web/browser/alert_window.h"
#include "web/browser/confirm_window.h"
#include "web/browser/js_dialog_post.h"
#include "web/browser/prompt_window.h"
#include "web/browser/ui_window.h"

namespace {

constexpr char kNotDesignedYet[] = "暂未实现，如有需要请先设计";
// A character outside the BMP checks the UTF-16 to UTF-8 conversion.
const std::u16string kText = u"确定删除录像“天空殿”吗？\U0001F600";
constexpr char kTextUtf8[] = "确定删除录像“天空殿”吗？\xF0\x9F\x98\x80";

CefRefPtr<CJSDialogWindow> MakeDialog(cef_jsdialog_type_t type, const std::u16string& text,
                                      CefRefPtr<CefJSDialogCallback> callback) {
  switch (type) {
    case JSDIALOGTYPE_ALERT:
      return new CAlertWindow(text, callback);
    case JSDIALOGTYPE_CONFIRM:
      return new CConfirmWindow(text, callback);
    case JSDIALOGTYPE_PROMPT:
      return new CPromptWindow(text, callback);
  }
  return nullptr;
}

const cef_jsdialog_type_t kTypes[] = {JSDIALOGTYPE_ALERT, JSDIALOGTYPE_CONFIRM,
                                      JSDIALOGTYPE_PROMPT};

CefRefPtr<CefProcessMessage> PageMessage(const std::string& name) {
  return CefProcessMessage::Create(name);
}

TEST(JSDialogWindowTest, AlertMessageIsAnsweredToTheAskingPageEveryTime) {
  for (cef_jsdialog_type_t type : kTypes) {
    SCOPED_TRACE(type);
    CefRefPtr<CJSDialogWindow> dialog = MakeDialog(type, kText, nullptr);
    CefRefPtr<FakeBrowser> asking = new FakeBrowser(7);
    CefRefPtr<FakeBrowser> other = new FakeBrowser(8);
    EXPECT_TRUE(
        dialog->DispatchProcessMessage(asking, PID_RENDERER, PageMessage("tb.action.getalertmsg")));
    // What the page sends with its request is not read.
    CefRefPtr<CefProcessMessage> with_arguments = PageMessage("tb.action.getalertmsg");
    with_arguments->GetArgumentList()->SetInt(0, 5);
    EXPECT_TRUE(dialog->DispatchProcessMessage(asking, PID_RENDERER, with_arguments));

    ASSERT_EQ(asking->sent.size(), 2u);
    for (size_t i = 0; i < asking->sent.size(); ++i) {
      EXPECT_EQ(asking->targets[i], PID_RENDERER);
      EXPECT_EQ(asking->sent[i]->GetName(), "tb.action.getalertmsg");
      CefRefPtr<CefListValue> arguments = asking->sent[i]->GetArgumentList();
      ASSERT_EQ(arguments->GetSize(), 1u);
      EXPECT_EQ(arguments->GetType(0), VTYPE_STRING);
      EXPECT_EQ(arguments->GetString(0), kTextUtf8);
    }
    EXPECT_TRUE(other->sent.empty());
    // A request without a browser to answer goes unanswered, harmlessly.
    EXPECT_TRUE(dialog->DispatchProcessMessage(nullptr, PID_RENDERER,
                                               PageMessage("tb.action.getalertmsg")));
  }
}

TEST(JSDialogWindowTest, EmptyTextIsSentAsAnEmptyString) {
  CefRefPtr<CJSDialogWindow> dialog = MakeDialog(JSDIALOGTYPE_ALERT, u"", nullptr);
  CefRefPtr<FakeBrowser> asking = new FakeBrowser(1);
  dialog->DispatchProcessMessage(asking, PID_RENDERER, PageMessage("tb.action.getalertmsg"));
  ASSERT_EQ(asking->sent.size(), 1u);
  ASSERT_EQ(asking->sent[0]->GetArgumentList()->GetSize(), 1u);
  EXPECT_EQ(asking->sent[0]->GetArgumentList()->GetType(0), VTYPE_STRING);
  EXPECT_EQ(asking->sent[0]->GetArgumentList()->GetString(0), "");
}

// The page waits until the window object goes; only then is it answered.
TEST(JSDialogWindowTest, ThePageIsAnsweredWhenTheWindowGoes) {
  struct Case {
    cef_jsdialog_type_t type;
    const char* page_message;  // null: the window goes without an answer
    int continues;
    bool success;
    const char* user_input;  // checked when success
  };
  const Case cases[] = {
      {JSDIALOGTYPE_CONFIRM, "tb.action.yes", 1, true, ""},
      {JSDIALOGTYPE_CONFIRM, "tb.action.exit", 1, false, nullptr},
      {JSDIALOGTYPE_CONFIRM, nullptr, 1, false, nullptr},
      // Whatever the user typed, an accepted prompt gets the fixed notice.
      {JSDIALOGTYPE_PROMPT, "tb.action.yes", 1, true, kNotDesignedYet},
      {JSDIALOGTYPE_PROMPT, "tb.action.exit", 1, false, nullptr},
      {JSDIALOGTYPE_PROMPT, nullptr, 1, false, nullptr},
      // An alert has no answer: its call returns when the callback goes.
      {JSDIALOGTYPE_ALERT, "tb.action.exit", 0, false, nullptr},
      {JSDIALOGTYPE_ALERT, nullptr, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << (c.page_message ? c.page_message : "-"));
    JSDialogAnswer answer;
    CefRefPtr<CJSDialogWindow> dialog =
        MakeDialog(c.type, kText, new FakeJSDialogCallback(&answer));
    if (c.page_message != nullptr) {
      EXPECT_TRUE(dialog->DispatchProcessMessage(new FakeBrowser(1), PID_RENDERER,
                                                 PageMessage(c.page_message)));
    }
    EXPECT_EQ(answer.continues, 0);
    EXPECT_FALSE(answer.released);
    dialog = nullptr;
    EXPECT_EQ(answer.continues, c.continues);
    if (c.continues > 0) {
      EXPECT_EQ(answer.success, c.success);
    }
    if (c.success) {
      EXPECT_EQ(answer.user_input, c.user_input);
    }
    EXPECT_TRUE(answer.released);
  }
}

TEST(JSDialogWindowTest, AnAlertHasNoYes) {
  CefRefPtr<CJSDialogWindow> dialog = MakeDialog(JSDIALOGTYPE_ALERT, kText, nullptr);
  EXPECT_FALSE(dialog->DispatchProcessMessage(nullptr, PID_RENDERER, PageMessage("tb.action.yes")));
}

// With no page waiting, each answer is still taken as with one (an alert
// has no "yes"), and the window goes without calling anything.
TEST(JSDialogWindowTest, WithoutCallbackEveryEndIsHarmless) {
  const struct {
    cef_jsdialog_type_t type;
    const char* page_message;
    bool handled;
  } cases[] = {
      {JSDIALOGTYPE_ALERT, "tb.action.yes", false},  {JSDIALOGTYPE_ALERT, "tb.action.exit", true},
      {JSDIALOGTYPE_CONFIRM, "tb.action.yes", true}, {JSDIALOGTYPE_CONFIRM, "tb.action.exit", true},
      {JSDIALOGTYPE_PROMPT, "tb.action.yes", true},  {JSDIALOGTYPE_PROMPT, "tb.action.exit", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.page_message);
    CefRefPtr<CJSDialogWindow> dialog = MakeDialog(c.type, kText, nullptr);
    EXPECT_EQ(c.handled,
              dialog->DispatchProcessMessage(nullptr, PID_RENDERER, PageMessage(c.page_message)));
    // Still whole after its answer: it tells its text to a page that asks.
    CefRefPtr<FakeBrowser> asking = new FakeBrowser(1);
    EXPECT_TRUE(
        dialog->DispatchProcessMessage(asking, PID_RENDERER, PageMessage("tb.action.getalertmsg")));
    ASSERT_EQ(asking->sent.size(), 1u);
    EXPECT_EQ(asking->sent[0]->GetArgumentList()->GetString(0), kTextUtf8);
  }
}

TEST(JSDialogWindowTest, EveryDialogIsHeldAt370By210) {
  for (cef_jsdialog_type_t type : kTypes) {
    SCOPED_TRACE(type);
    CefRefPtr<CJSDialogWindow> dialog = MakeDialog(type, kText, nullptr);
    win::MINMAXINFO info;
    info.ptMaxSize = win::POINT{1920, 1080};
    bool handled = false;
    dialog->OnWindowMessage(win::WM_GETMINMAXINFO, 0, reinterpret_cast<win::LPARAM>(&info),
                            &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(info.ptMinTrackSize, (win::POINT{370, 210}));
    EXPECT_EQ(info.ptMaxTrackSize, (win::POINT{370, 210}));
  }
}

TEST(JSDialogPostTest, ADialogForNoWindowAnswersThePageAtOnce) {
  struct Case {
    cef_jsdialog_type_t type;
    int continues;
  };
  const Case cases[] = {
      {JSDIALOGTYPE_ALERT, 0},
      {JSDIALOGTYPE_CONFIRM, 1},
      {JSDIALOGTYPE_PROMPT, 1},
      // Not a dialog this program shows: refused, and answered as cancelled.
      {static_cast<cef_jsdialog_type_t>(3), 1},
  };
  for (win::HWND owner : {static_cast<win::HWND>(nullptr), win::HandleFromValue(0x5150)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.type);
      JSDialogAnswer answer;
      CefRefPtr<CefJSDialogCallback> callback = new FakeJSDialogCallback(&answer);
      EXPECT_FALSE(PostJSDialog(owner, c.type, kText, callback));
      // Answered before the caller lets go of its own reference.
      EXPECT_EQ(answer.continues, c.continues);
      EXPECT_FALSE(answer.success);
      callback = nullptr;
      // Nothing else kept it: the dialog window has gone too.
      EXPECT_TRUE(answer.released);
    }
  }
}

class PlainWindow : public CTamblinUIWindow {};

// The receiver keeps the dialog for its run and gives back exactly the one
// reference the message carried. (Without a display the run ends at once.)
TEST(JSDialogPostTest, TheReceiverDropsTheReferenceTheMessageCarried) {
  CefRefPtr<PlainWindow> receiver = new PlainWindow();
  const win::UINT messages[] = {kShowAlertDialogMessage, kShowConfirmDialogMessage,
                                kShowPromptDialogMessage};
  const cef_jsdialog_type_t types[] = {JSDIALOGTYPE_ALERT, JSDIALOGTYPE_CONFIRM,
                                       JSDIALOGTYPE_PROMPT};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(messages[i]);
    JSDialogAnswer answer;
    CefRefPtr<CJSDialogWindow> dialog =
        MakeDialog(types[i], kText, new FakeJSDialogCallback(&answer));
    dialog->AddRef();  // the message's reference
    bool handled = false;
    EXPECT_EQ(receiver->OnWindowMessage(messages[i], reinterpret_cast<win::WPARAM>(dialog.get()), 0,
                                        &handled),
              1);
    EXPECT_TRUE(handled);
    EXPECT_EQ(dialog->GetRefCt(), 1);
    dialog = nullptr;
    EXPECT_TRUE(answer.released);
    EXPECT_FALSE(answer.success);
  }
}

TEST(JSDialogPostTest, AMessageWithoutDialogDoesNothing) {
  CefRefPtr<PlainWindow> receiver = new PlainWindow();
  for (win::UINT message :
       {kShowAlertDialogMessage, kShowConfirmDialogMessage, kShowPromptDialogMessage}) {
    bool handled = false;
    EXPECT_EQ(receiver->OnWindowMessage(message, 0, 0, &handled), 1);
    EXPECT_TRUE(handled);
  }
}

}  // namespace
