// Posting and sending window messages, and how windows end.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_props.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using namespace win;
using window_test::Message;
using window_test::PumpUntil;
using window_test::WindowLayerTest;

using MessageDeliveryTest = WindowLayerTest;

// Keeps only the message numbers Received recorded, in arrival order.
std::vector<UINT> Numbers(const std::vector<Message>& messages) {
  std::vector<UINT> numbers;
  for (const Message& m : messages) numbers.push_back(m.message);
  return numbers;
}

TEST_F(MessageDeliveryTest, SentMessagesArriveAtOncePostedOnesLaterInOrder) {
  HWND hwnd = nullptr;
  hwnd = MakeWindow(0, 0, 100, 100, nullptr, [&hwnd](HWND h, UINT message, WPARAM w, LPARAM l) {
    // A message posted while handling one goes behind those already queued.
    if (message == 2051) PostMessage(hwnd, 2059, 0, 0);
    if (message == 2053) return static_cast<LRESULT>(42);
    return DefWindowProc(h, message, w, l);
  });
  ASSERT_TRUE(PostMessage(hwnd, 2051, 1, 10));
  ASSERT_TRUE(PostMessage(hwnd, 2052, 2, 20));
  // SendMessage runs the procedure at once and returns its result while both posts are still
  // queued, so only 2053 has arrived so far.
  EXPECT_EQ(42, SendMessage(hwnd, 2053, 3, 30));
  EXPECT_EQ((std::vector<UINT>{2053}), Numbers(Received(hwnd)));

  // Four messages in all: the send and three posts. The queue is delivered in post order, so 2059
  // lands after 2052.
  ASSERT_TRUE(PumpUntil([&] { return Received(hwnd).size() == 4; }));
  const std::vector<Message> got = Received(hwnd);
  EXPECT_EQ((std::vector<UINT>{2053, 2051, 2052, 2059}), Numbers(got));
  // Each post keeps its own wparam and lparam.
  EXPECT_EQ(1u, got[1].wparam);
  EXPECT_EQ(10, got[1].lparam);
  EXPECT_EQ(2u, got[2].wparam);
  EXPECT_EQ(20, got[2].lparam);
}

TEST_F(MessageDeliveryTest, PostsFromOtherThreadsAreHandledOnTheUiThreadInOrder) {
  std::vector<WPARAM> order;
  std::atomic<bool> off_thread{false};
  HWND hwnd = MakeWindow(0, 0, 100, 100, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == 2054) {
      // Records whether any post was handled off the UI thread.
      if (!IsUiThread()) off_thread = true;
      order.push_back(w);
      delete reinterpret_cast<std::string*>(l);  // the receiver owns the payload
      return static_cast<LRESULT>(0);
    }
    return DefWindowProc(h, message, w, l);
  });
  constexpr int kPosts = 200;
  std::thread worker([hwnd] {
    for (int i = 0; i < kPosts; ++i) {
      auto* text = new std::string("update");
      EXPECT_TRUE(
          PostMessage(hwnd, 2054, i, reinterpret_cast<LPARAM>(text), [text] { delete text; }));
    }
  });
  // Joined before pumping, so all 200 posts are queued first. Pumping then shows that they run on
  // the UI thread in post order.
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return order.size() == kPosts; }));
  EXPECT_FALSE(off_thread);
  for (int i = 0; i < kPosts; ++i) EXPECT_EQ(static_cast<WPARAM>(i), order[i]);
}

// The payload of a message that cannot be delivered is released, never
// leaked, and never handed to a window that is gone.
TEST_F(MessageDeliveryTest, PostsToAWindowThatIsGoneAreDroppedWithTheirPayloadReleased) {
  HWND hwnd = MakeWindow(0, 0, 100, 100);
  ASSERT_TRUE(DestroyWindow(hwnd));
  int releases = 0;
  // A post to a destroyed window fails and runs its release before returning. A null window
  // behaves the same.
  EXPECT_FALSE(PostMessage(hwnd, 2055, 1, 0, [&releases] { ++releases; }));
  EXPECT_EQ(1, releases);
  EXPECT_FALSE(PostMessage(nullptr, 2055, 1, 0, [&releases] { ++releases; }));
  EXPECT_EQ(2, releases);
}

TEST_F(MessageDeliveryTest, AWindowEndingBeforeItsPostsComeUpReleasesThemAll) {
  int releases = 0;
  HWND hwnd = nullptr;
  hwnd = MakeWindow(0, 0, 100, 100, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    // Even a post from the window's own end finds it a window, and goes.
    if (message == WM_DESTROY) {
      EXPECT_TRUE(PostMessage(hwnd, 2057, 0, 0, [&releases] { ++releases; }));
    }
    return DefWindowProc(h, message, w, l);
  });
  HWND other = MakeWindow(0, 0, 100, 100);
  ASSERT_TRUE(PostMessage(hwnd, 2055, 1, 0, [&releases] { ++releases; }));
  ASSERT_TRUE(PostMessage(other, 2051, 0, 0));
  ASSERT_TRUE(PostMessage(hwnd, 2056, 2, 0, [&releases] { ++releases; }));
  // Destruction releases both queued posts and the post made in WM_DESTROY, giving 3 releases
  // before any pumping.
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(3, releases);

  // Once other's later post arrives, the queue has passed hwnd's posts. They were neither
  // delivered nor released a second time.
  ASSERT_TRUE(PumpUntil([&] { return !Received(other, 2051).empty(); }));
  EXPECT_EQ((std::vector<UINT>{WM_DESTROY}), Numbers(Received(hwnd)));
  EXPECT_EQ(3, releases);
}

TEST_F(MessageDeliveryTest, SendingReachesOnlyALiveWindowOnTheUiThread) {
  HWND hwnd = MakeWindow(0, 0, 100, 100, nullptr,
                         [](HWND, UINT, WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); });
  EXPECT_EQ(14, SendMessage(hwnd, 2050, 7, 0));
  LRESULT from_thread = -1;
  // A send from another thread returns 0 and never reaches the procedure: Received still holds one
  // message.
  std::thread([&] { from_thread = SendMessage(hwnd, 2050, 7, 0); }).join();
  EXPECT_EQ(0, from_thread);
  EXPECT_EQ(1u, Received(hwnd).size());

  DestroyWindow(hwnd);
  // Sending to a destroyed window returns 0.
  EXPECT_EQ(0, SendMessage(hwnd, 2050, 7, 0));
}

TEST_F(MessageDeliveryTest, CopyDataIsSentWithItsRecord) {
  CopyDataRecord seen;
  HWND hwnd =
      MakeWindow(0, 0, 100, 100, nullptr, [&seen](HWND h, UINT message, WPARAM w, LPARAM l) {
        // Copied out during the send, because the record belongs to the sender.
        if (message == WM_COPYDATA) seen = *reinterpret_cast<const CopyDataRecord*>(l);
        return DefWindowProc(h, message, w, l);
      });
  // Passed by address in lparam. SendMessage returns only after the procedure has run, so the
  // local record is still alive then.
  CopyDataRecord record{2050, ""};
  SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(2050u, seen.id);
}

TEST_F(MessageDeliveryTest, APostedCloseEndsTheWindowUnlessItRefuses) {
  bool refuse = true;
  HWND hwnd =
      MakeWindow(0, 0, 100, 100, nullptr, [&refuse](HWND h, UINT message, WPARAM w, LPARAM l) {
        // Returning 1 without calling DefWindowProc refuses the close.
        if (message == WM_CLOSE && refuse) return static_cast<LRESULT>(1);
        return DefWindowProc(h, message, w, l);
      });
  ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return Received(hwnd, WM_CLOSE).size() == 1; }));
  EXPECT_TRUE(IsWindow(hwnd));

  refuse = false;
  ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
  // A second close behind the first finds the window gone and is dropped.
  ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  window_test::SyncWithServer();
  // Received still lists a destroyed window's messages: the refused close, the accepted close and
  // WM_DESTROY. The third close is missing.
  EXPECT_EQ((std::vector<UINT>{WM_CLOSE, WM_CLOSE, WM_DESTROY}), Numbers(Received(hwnd)));
}

// What a window manager sends for its close button or Alt+F4.
void SendDeleteWindow(HWND hwnd) {
  Display* display = window_test::XDisplay();
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_test::XidOf(hwnd);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 means data.l carries longs: the protocol atom and the timestamp.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // Sent straight to the window with no event mask, then flushed so the server has it before the
  // test pumps.
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
}

TEST_F(MessageDeliveryTest, TheWindowManagersCloseArrivesAsWmClose) {
  HWND refusing =
      MakeWindow(10, 10, 100, 100, nullptr, [](HWND h, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_CLOSE) return static_cast<LRESULT>(1);
        return DefWindowProc(h, message, w, l);
      });
  HWND closing = MakeWindow(150, 10, 100, 100);
  ShowAndWait(refusing);
  ShowAndWait(closing);

  SendDeleteWindow(refusing);
  SendDeleteWindow(closing);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(closing); }));
  // The refusing window got one WM_CLOSE and is still alive.
  ASSERT_TRUE(PumpUntil([&] { return Received(refusing, WM_CLOSE).size() == 1; }));
  EXPECT_TRUE(IsWindow(refusing));
  // The other window's default handling turned its single WM_CLOSE into a WM_DESTROY.
  EXPECT_EQ(1u, Received(closing, WM_CLOSE).size());
  EXPECT_EQ(1u, Received(closing, WM_DESTROY).size());
}

TEST_F(MessageDeliveryTest, OwnedWindowsEndFirstAndAnEndingWindowIsStillAWindow) {
  std::vector<std::pair<HWND, bool>> destroyed;  // window, IsWindow during WM_DESTROY
  auto note_end = [&destroyed](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
      // Records whether the window still counts as a window during its WM_DESTROY. The repeated
      // DestroyWindow must succeed without sending a second WM_DESTROY.
      destroyed.emplace_back(h, IsWindow(h));
      EXPECT_TRUE(DestroyWindow(h));  // ending twice ends once
    }
    return DefWindowProc(h, message, w, l);
  };
  HWND owner = MakeWindow(0, 0, 100, 100, nullptr, note_end);
  HWND owned = MakeWindow(0, 0, 50, 50, owner, note_end);
  // Owned by owned, so destroying owner reaches it through two levels.
  HWND grandchild = MakeWindow(0, 0, 20, 20, owned, note_end);
  HWND unrelated = MakeWindow(0, 0, 20, 20);
  EXPECT_EQ(owner, GetParent(owned));
  EXPECT_EQ(nullptr, GetParent(owner));
  ASSERT_TRUE(SetProp(owner, "{C2570ADF-4B68-447A-AE99-99577EAAFFE7}", owner));

  ASSERT_TRUE(DestroyWindow(owner));
  // Deepest first: grandchild, then owned, then owner, each still a window during its own
  // WM_DESTROY.
  const std::vector<std::pair<HWND, bool>> want = {
      {grandchild, true}, {owned, true}, {owner, true}};
  EXPECT_EQ(want, destroyed);
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(grandchild));
  EXPECT_TRUE(IsWindow(unrelated));
  // A second destruction fails, and the window's property and GTK window are gone with it.
  EXPECT_FALSE(DestroyWindow(owner));
  EXPECT_EQ(nullptr, GetProp(owner, "{C2570ADF-4B68-447A-AE99-99577EAAFFE7}"));
  EXPECT_EQ(nullptr, GetGtkWindow(owner));
  // A window cannot be made for an owner that is gone.
  EXPECT_EQ(nullptr, CreateWindowEx(WS_EX_LAYERED, WS_POPUP, 0, 0, 10, 10, owner, nullptr));
}

}  // namespace
