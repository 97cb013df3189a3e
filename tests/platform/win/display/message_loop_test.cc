// The program's loop and the modal loops nested in it.
#include "platform/win/ui/message_loop.h"

#include <string>
#include <thread>
#include <vector>

#include "platform/win/ui/window_messaging.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using namespace win;
using window_test::PumpUntil;
using window_test::WindowLayerTest;

using MessageLoopTest = WindowLayerTest;

// A dialog opened from a posted message (as the page's alert is) runs while
// the messages behind that one keep coming.
TEST_F(MessageLoopTest, AModalLoopInsideAPostedMessageStillReceivesPosts) {
  // The test compares the whole sequence of steps, so each step of both handlers adds one entry
  // here.
  std::vector<std::string> events;
  HWND dialog = nullptr;
  // The dialog is made inside the handler for 2055, so its modal loop runs nested within the
  // dispatch of that posted message.
  HWND host = MakeWindow(0, 0, 200, 200, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == 2055) {
      dialog = MakeWindow(0, 0, 100, 100, h, [&](HWND d, UINT m, WPARAM dw, LPARAM dl) {
        if (m == WM_DESTROY) events.push_back("dialog ends");
        return DefWindowProc(d, m, dw, dl);
      });
      events.push_back("modal runs");
      EndIfStillOpenLater(dialog);
      // RunModalLoop does not return while the dialog is open. 2051, queued behind 2055, can only
      // be dispatched from inside it, which is why "2051 arrives" comes before "modal returns".
      RunModalLoop(dialog);
      events.push_back("modal returns");
    } else if (message == 2051) {
      events.push_back("2051 arrives");
      // The expected order shows this posted WM_CLOSE leading to the dialog's WM_DESTROY, and then
      // to the modal loop's return.
      PostMessage(dialog, WM_CLOSE, 0, 0);
    }
    return DefWindowProc(h, message, w, l);
  });
  // Both are posted before anything pumps, so 2051 waits in the queue behind 2055.
  PostMessage(host, 2055, 0, 0);
  PostMessage(host, 2051, 0, 0);
  // There is one push_back per step, so four entries means every step ran.
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 4; }));
  EXPECT_EQ(
      (std::vector<std::string>{"modal runs", "2051 arrives", "dialog ends", "modal returns"}),
      events);
}

// An outer modal window destroyed while an inner one runs: the outer loop
// returns only after the inner one has, and neither returns early.
TEST_F(MessageLoopTest, NestedModalLoopsEndInsideOut) {
  std::vector<std::string> events;
  HWND outer = nullptr;
  HWND inner = nullptr;
  // Builds a procedure that records "<name> ends" on WM_DESTROY. The captured name must outlive
  // the window, which string literals do.
  auto note_end = [&events](const char* name) {
    return [&events, name](HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_DESTROY) events.push_back(std::string(name) + " ends");
      return DefWindowProc(h, m, w, l);
    };
  };
  HWND host = MakeWindow(0, 0, 300, 300, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    // 2058 opens outer and runs its loop. 2059 is dispatched inside that loop and nests inner's
    // loop on top of it.
    if (message == 2058) {
      outer = MakeWindow(0, 0, 100, 100, h, note_end("outer"));
      EndIfStillOpenLater(outer);
      RunModalLoop(outer);
      events.push_back("outer returns");
    } else if (message == 2059) {
      inner = MakeWindow(0, 0, 100, 100, h, note_end("inner"));
      EndIfStillOpenLater(inner);
      // Posted before inner's loop starts, so inner's loop dispatches it.
      PostMessage(h, 2051, 0, 0);
      RunModalLoop(inner);
      events.push_back("inner returns");
    } else if (message == 2051) {
      // Outer is destroyed while inner's loop is still on the stack. The expected order has no
      // "outer returns" until inner's loop has returned.
      DestroyWindow(outer);
      // Shows that posts are still dispatched after outer has ended but before the loops unwind.
      PostMessage(h, 2052, 0, 0);
    } else if (message == 2052) {
      events.push_back("posts still flow");
      DestroyWindow(inner);
    }
    return DefWindowProc(h, message, w, l);
  });
  PostMessage(host, 2058, 0, 0);
  PostMessage(host, 2059, 0, 0);
  // Five entries: two ends, the post marker and two returns.
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 5; }));
  EXPECT_EQ((std::vector<std::string>{"outer ends", "posts still flow", "inner ends",
                                      "inner returns", "outer returns"}),
            events);
}

TEST_F(MessageLoopTest, EndingTheOwnerOfTwoNestedModalWindowsEndsBothLoops) {
  std::vector<std::string> events;
  HWND host = MakeWindow(0, 0, 300, 300, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == 2058) {
      HWND first = MakeWindow(0, 0, 100, 100, h);
      EndIfStillOpenLater(first);
      // First's handle travels in wparam so that the 2059 handler can make second owned by first.
      PostMessage(h, 2059, reinterpret_cast<WPARAM>(first), 0);
      RunModalLoop(first);
      events.push_back("first returns");
    } else if (message == 2059) {
      HWND second = MakeWindow(0, 0, 100, 100, reinterpret_cast<HWND>(w));
      EndIfStillOpenLater(second);
      // Posted before second's loop starts, so it is dispatched from within both nested loops.
      PostMessage(h, 2051, 0, 0);
      RunModalLoop(second);
      events.push_back("second returns");
    } else if (message == 2051) {
      // Destroys the owner at the root of the chain. The test expects both modal loops to return,
      // innermost first.
      DestroyWindow(h);
    }
    return DefWindowProc(h, message, w, l);
  });
  PostMessage(host, 2058, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"second returns", "first returns"}), events);
  // The host itself is also gone once both loops have returned.
  EXPECT_FALSE(IsWindow(host));
}

// The last browser's close asks the program's loop to end; a modal window
// open at that moment keeps running until it ends.
TEST_F(MessageLoopTest, QuittingEndsTheProgramsLoopOnlyAfterTheModalLoopInsideIt) {
  std::vector<std::string> events;
  HWND dialog = nullptr;
  HWND host = MakeWindow(0, 0, 200, 200, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == 2055) {
      dialog = MakeWindow(0, 0, 100, 100, h);
      EndIfStillOpenLater(dialog);
      PostMessage(h, 2051, 0, 0);
      RunModalLoop(dialog);
      events.push_back("modal returns");
    } else if (message == 2051) {
      // This only asks the loop to end. The program's loop still counts as running, because the
      // modal loop nested in it has not ended.
      QuitMessageLoop();
      EXPECT_TRUE(IsMessageLoopRunning());
      // Dispatched by the modal loop after the quit request, which shows that the request does not
      // stop dispatch.
      PostMessage(h, 2052, 0, 0);
    } else if (message == 2052) {
      events.push_back("posts still flow");
      DestroyWindow(dialog);
    }
    return DefWindowProc(h, message, w, l);
  });
  PostMessage(host, 2055, 0, 0);
  // Dispatches 2055 and returns only after the nested modal loop has returned and the pending quit
  // has been taken.
  RunMessageLoop();
  events.push_back("program loop returns");
  EXPECT_FALSE(IsMessageLoopRunning());
  EXPECT_EQ((std::vector<std::string>{"posts still flow", "modal returns", "program loop returns"}),
            events);
}

TEST_F(MessageLoopTest, AQuitFromAnotherThreadEndsTheProgramsLoop) {
  HWND host = MakeWindow(0, 0, 100, 100, nullptr, [](HWND h, UINT message, WPARAM w, LPARAM l) {
    // The quit comes from a second thread. join waits for that thread, so the request is made
    // before this handler returns.
    if (message == 2051) std::thread(QuitMessageLoop).join();
    return DefWindowProc(h, message, w, l);
  });
  PostMessage(host, 2051, 0, 0);
  RunMessageLoop();
  // Exactly one 2051 reached the host before the loop ended.
  EXPECT_EQ(1u, Received(host, 2051).size());
}

TEST_F(MessageLoopTest, LoopsWithNothingToRunForReturnAtOnce) {
  // A quit asked for before the loop runs is not lost.
  QuitMessageLoop();
  // The earlier quit makes this return at once instead of blocking.
  RunMessageLoop();
  EXPECT_FALSE(IsMessageLoopRunning());

  int nested_returned = 0;
  HWND hwnd = MakeWindow(0, 0, 100, 100, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == 2051) {
      RunMessageLoop();  // already running
      // Counts that the nested call returned, as the existing comment says it must.
      ++nested_returned;
      // Ends the RunMessageLoop that dispatched 2051.
      QuitMessageLoop();
    }
    return DefWindowProc(h, message, w, l);
  });
  PostMessage(hwnd, 2051, 0, 0);
  RunMessageLoop();
  EXPECT_EQ(1, nested_returned);

  DestroyWindow(hwnd);
  // A destroyed handle and a null one must both return at once; otherwise the test would block.
  RunModalLoop(hwnd);  // not a window
  RunModalLoop(nullptr);
}

TEST_F(MessageLoopTest, AWindowEndingRunsNoLoopOfItsOwn) {
  HWND hwnd = MakeWindow(0, 0, 100, 100, nullptr, [](HWND h, UINT message, WPARAM w, LPARAM l) {
    // A modal loop asked for on a window in the middle of its own destruction must return, so that
    // DestroyWindow can finish.
    if (message == WM_DESTROY) RunModalLoop(h);
    return DefWindowProc(h, message, w, l);
  });
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
