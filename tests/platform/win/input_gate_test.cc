#include "platform/win/input_gate.h"

#include <gtest/gtest.h>

namespace {

using win::InputGate;
using win::InputKind;

TEST(InputGateTest, AnEnabledWindowTakesEverything) {
  InputGate gate;
  for (InputKind kind :
       {InputKind::kButtonPress, InputKind::kButtonRelease, InputKind::kMotion, InputKind::kScroll,
        InputKind::kKeyPress, InputKind::kKeyRelease, InputKind::kTouch, InputKind::kOther}) {
    EXPECT_TRUE(gate.Admit(true, kind, 1));
  }
}

TEST(InputGateTest, ADisabledWindowTakesNoInputButWhatIsNotInput) {
  InputGate gate;
  for (InputKind kind :
       {InputKind::kButtonPress, InputKind::kButtonRelease, InputKind::kMotion, InputKind::kScroll,
        InputKind::kKeyPress, InputKind::kKeyRelease, InputKind::kTouch}) {
    EXPECT_FALSE(gate.Admit(false, kind, 1));
  }
  EXPECT_TRUE(gate.Admit(false, InputKind::kOther, 0));
}

// The click that opens a modal window disables its owner between the press
// and the release: the page must still see the button come up.
TEST(InputGateTest, WhatWentDownWhileEnabledComesUpAfterDisabling) {
  InputGate gate;
  EXPECT_TRUE(gate.Admit(true, InputKind::kButtonPress, 1));
  EXPECT_TRUE(gate.Admit(true, InputKind::kKeyPress, 36));
  EXPECT_FALSE(gate.Admit(false, InputKind::kMotion, 0));
  EXPECT_FALSE(gate.Admit(false, InputKind::kButtonRelease, 3));  // another button
  EXPECT_TRUE(gate.Admit(false, InputKind::kButtonRelease, 1));
  EXPECT_FALSE(gate.Admit(false, InputKind::kButtonRelease, 1));  // only once
  EXPECT_FALSE(gate.Admit(false, InputKind::kKeyPress, 36));      // repeat while disabled
  EXPECT_TRUE(gate.Admit(false, InputKind::kKeyRelease, 36));
  EXPECT_FALSE(gate.Admit(false, InputKind::kKeyRelease, 36));
}

TEST(InputGateTest, APressHeldBackIsNotLetUpLater) {
  InputGate gate;
  EXPECT_FALSE(gate.Admit(false, InputKind::kButtonPress, 1));
  // Re-enabled before the button comes up: the page never saw it go down,
  // but a release without a press is harmless and an enabled window takes
  // its input.
  EXPECT_TRUE(gate.Admit(true, InputKind::kButtonRelease, 1));
  EXPECT_FALSE(gate.Admit(false, InputKind::kButtonPress, 2));
  EXPECT_FALSE(gate.Admit(false, InputKind::kButtonRelease, 2));
}

}  // namespace
