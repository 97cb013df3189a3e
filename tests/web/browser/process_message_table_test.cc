/*
 * Checks ProcessMessageTable, which maps an exact message name to one handler. On Dispatch it
 * calls that handler with the browser, the source process and the message, and returns whether a
 * handler took it. The fixture's Recorder builds handlers that log tag, message name and source
 * into calls_, so tests can compare the order and target of each call. Send dispatches a newly
 * created message from the renderer with a null browser. Registration keeps the first handler for
 * a name, refuses empty ones, and may happen while a handler is running.
 */
#include "web/browser/process_message_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ProcessMessageTableTest : public testing::Test {
 protected:
  ProcessMessageHandler Recorder(const std::string& tag) {
    return [this, tag](CefRefPtr<CefBrowser>, CefProcessId source,
                       CefRefPtr<CefProcessMessage> message) {
      // Each entry reads tag, name and source joined by colons, e.g. "A:tb.action.a:renderer" for
      // a renderer message dispatched to the handler tagged A.
      calls_.push_back(tag + ":" + message->GetName() + ":" +
                       (source == PID_RENDERER ? "renderer" : "browser"));
    };
  }

  bool Send(const std::string& name) {
    // A null browser is enough because the recorders never touch it.
    return table_.Dispatch(nullptr, PID_RENDERER, CefProcessMessage::Create(name));
  }

  ProcessMessageTable table_;
  std::vector<std::string> calls_;
};

TEST_F(ProcessMessageTableTest, DispatchesByNameToItsHandler) {
  ASSERT_TRUE(table_.Add("tb.action.a", Recorder("A")));
  ASSERT_TRUE(table_.Add("tb.action.b", Recorder("B")));
  EXPECT_TRUE(Send("tb.action.b"));
  EXPECT_TRUE(Send("tb.action.a"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"B:tb.action.b:renderer", "A:tb.action.a:renderer"}));
}

TEST_F(ProcessMessageTableTest, FirstRegistrationOfANameWins) {
  ASSERT_TRUE(table_.Add("tb.action.reg_title_widget_rc", Recorder("base")));
  // Add returns false for the second handler of a name, and the name is listed only once, as the
  // Names check shows.
  EXPECT_FALSE(table_.Add("tb.action.reg_title_widget_rc", Recorder("derived")));
  EXPECT_EQ(table_.Names(), std::vector<std::string>{"tb.action.reg_title_widget_rc"});
  EXPECT_TRUE(Send("tb.action.reg_title_widget_rc"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"base:tb.action.reg_title_widget_rc:renderer"}));
}

TEST_F(ProcessMessageTableTest, UnknownOrInexactNamesAreNotHandled) {
  ASSERT_TRUE(table_.Add("tb.action.close", Recorder("close")));
  // Matching is exact and case-sensitive: a different case, a trailing space, a prefix, the empty
  // name and an unregistered name all return false and call nothing.
  for (const std::string name : {"tb.action.Close", "tb.action.close ", "tb.action.clos", "",
                                 "ClientRenderer.FocusedNodeChanged"}) {
    EXPECT_FALSE(Send(name)) << name;
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ProcessMessageTableTest, MissingMessageIsNotHandled) {
  ASSERT_TRUE(table_.Add("tb.action.close", Recorder("close")));
  // A null message returns false and calls no handler.
  EXPECT_FALSE(table_.Dispatch(nullptr, PID_RENDERER, nullptr));
  EXPECT_TRUE(calls_.empty());
}

// An empty handler would crash at dispatch; it is refused and does not take
// the name from a real one.
TEST_F(ProcessMessageTableTest, EmptyHandlerIsRefused) {
  EXPECT_FALSE(table_.Add("tb.action.close", ProcessMessageHandler()));
  EXPECT_FALSE(table_.Has("tb.action.close"));
  EXPECT_TRUE(table_.Names().empty());
  EXPECT_FALSE(Send("tb.action.close"));
  // After the refused empty handler the name is still free for a real one.
  EXPECT_TRUE(table_.Add("tb.action.close", Recorder("close")));
  EXPECT_TRUE(Send("tb.action.close"));
}

TEST_F(ProcessMessageTableTest, HandlerMayRegisterWhileItRuns) {
  int runs = 0;
  ASSERT_TRUE(table_.Add("tb.action.first", [this, &runs](CefRefPtr<CefBrowser>, CefProcessId,
                                                          CefRefPtr<CefProcessMessage>) {
    ++runs;
    // Fifty adds from inside the running handler. The test passes only if the table can grow
    // during Dispatch without the call in progress failing, and only if the new entries work at
    // once.
    for (int i = 0; i < 50; ++i) {
      table_.Add("tb.action.more" + std::to_string(i), Recorder("more"));
    }
  }));
  EXPECT_TRUE(Send("tb.action.first"));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(Send("tb.action.more7"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"more:tb.action.more7:renderer"}));
}

TEST_F(ProcessMessageTableTest, HandlerSeesTheMessageArguments) {
  int seen = 0;
  ASSERT_TRUE(table_.Add("tb.action.args", [&seen](CefRefPtr<CefBrowser>, CefProcessId,
                                                   CefRefPtr<CefProcessMessage> message) {
    seen = message->GetArgumentList()->GetInt(0);
  }));
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.args");
  // The handler reads argument 0 of the message it was given, so seeing 42 shows the message
  // reaches it with its arguments.
  message->GetArgumentList()->SetInt(0, 42);
  EXPECT_TRUE(table_.Dispatch(nullptr, PID_RENDERER, message));
  EXPECT_EQ(seen, 42);
}

}  // namespace
