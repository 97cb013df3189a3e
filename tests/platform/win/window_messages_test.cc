/*
 * Checks that the message numbers match the Windows values, and that the WPARAM/LPARAM word macros
 * pack and unpack words the way the Windows ones do.
 */
#include "platform/win/window_messages.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

TEST(WindowMessagesTest, NumbersAreWindows) {
  EXPECT_EQ(2u, WM_DESTROY);
  EXPECT_EQ(6u, WM_ACTIVATE);
  EXPECT_EQ(16u, WM_CLOSE);
  EXPECT_EQ(36u, WM_GETMINMAXINFO);
  EXPECT_EQ(74u, WM_COPYDATA);
  EXPECT_EQ(132u, WM_NCHITTEST);
  EXPECT_EQ(163u, WM_NCLBUTTONDBLCLK);
  EXPECT_EQ(275u, WM_TIMER);
}

// Menu commands travel as (command, flag) words; the drop-down menu's corner
// as (x, y) words cut to 16 bits; hit tests read signed points.
TEST(WindowMessagesTest, WordsArePackedCutToSixteenBitsAndReadBack) {
  // In the third case 0x12345 is cut to 0x2345 in the low word, and a high word of 0xFFFF reads
  // back as -1 because GET_Y_LPARAM sign-extends. The fourth case packs -20 and -30 as 0xFFEC and
  // 0xFFE2.
  const struct {
    uint32_t low, high;
    WPARAM packed;
    uint16_t read_low, read_high;
    int signed_x, signed_y;
  } cases[] = {
      {10, 1, 0x0001000A, 10, 1, 10, 1},
      {640, 552, 0x02280280, 640, 552, 640, 552},
      {0x12345, 0xFFFF, 0xFFFF2345, 0x2345, 0xFFFF, 0x2345, -1},
      {static_cast<uint32_t>(-20), static_cast<uint32_t>(-30), 0xFFE2FFEC, 0xFFEC, 0xFFE2, -20,
       -30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << "," << c.high);
    EXPECT_EQ(c.packed, MAKEWPARAM(c.low, c.high));
    EXPECT_EQ(static_cast<LPARAM>(c.packed), MAKELPARAM(c.low, c.high));
    EXPECT_EQ(c.read_low, LOWORD(c.packed));
    EXPECT_EQ(c.read_high, HIWORD(c.packed));
    EXPECT_EQ(c.signed_x, GET_X_LPARAM(MAKELPARAM(c.low, c.high)));
    EXPECT_EQ(c.signed_y, GET_Y_LPARAM(MAKELPARAM(c.low, c.high)));
  }
}

}  // namespace
