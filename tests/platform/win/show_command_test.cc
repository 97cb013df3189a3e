/*
 * Runs a table through PlanShowCommand, which turns a show command and whether the window is
 * iconic into six flags. Each row lists the flags expected, and the loop compares them field by
 * field, so a failure names the flag that differs.
 */
#include "platform/win/show_command.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

// The iconic flag matters only for some commands. SW_SHOWMAXIMIZED on an iconic window adds
// deiconify. SW_RESTORE and SW_SHOWNORMAL deiconify an iconic window but unmaximize any other.
// Commands outside the handled set, such as 12 and -1, plan nothing, iconic or not.
TEST(ShowCommandTest, EachCommandPlansWhatWindowsDoes) {
  const struct {
    int command;
    bool iconic;
    ShowPlan want;  // hide, show, iconify, deiconify, maximize, unmaximize
  } cases[] = {
      {SW_HIDE, false, {true, false, false, false, false, false}},
      {SW_SHOW, false, {false, true, false, false, false, false}},
      // Showing a minimised window leaves it minimised.
      {SW_SHOW, true, {false, true, false, false, false, false}},
      {SW_SHOWNA, false, {false, true, false, false, false, false}},
      {SW_SHOWNOACTIVATE, false, {false, true, false, false, false, false}},
      {SW_MINIMIZE, false, {false, true, true, false, false, false}},
      {SW_SHOWMINIMIZED, false, {false, true, true, false, false, false}},
      {SW_SHOWMINNOACTIVE, false, {false, true, true, false, false, false}},
      {SW_FORCEMINIMIZE, false, {false, true, true, false, false, false}},
      {SW_SHOWMAXIMIZED, false, {false, true, false, false, true, false}},
      {SW_SHOWMAXIMIZED, true, {false, true, false, true, true, false}},
      // Restoring a minimised window brings back the state it had (it may
      // have been maximised); restoring any other leaves maximised.
      {SW_RESTORE, true, {false, true, false, true, false, false}},
      {SW_RESTORE, false, {false, true, false, false, false, true}},
      {SW_SHOWNORMAL, true, {false, true, false, true, false, false}},
      {SW_SHOWNORMAL, false, {false, true, false, false, false, true}},
      {SW_SHOWDEFAULT, false, {false, true, false, false, false, true}},
      {12, false, {false, false, false, false, false, false}},
      {-1, true, {false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    // The trace names the command and the iconic flag, so a failing row can be found in the table.
    SCOPED_TRACE(testing::Message() << "command " << c.command << " iconic " << c.iconic);
    const ShowPlan got = PlanShowCommand(c.command, c.iconic);
    EXPECT_EQ(c.want.hide, got.hide);
    EXPECT_EQ(c.want.show, got.show);
    EXPECT_EQ(c.want.iconify, got.iconify);
    EXPECT_EQ(c.want.deiconify, got.deiconify);
    EXPECT_EQ(c.want.maximize, got.maximize);
    EXPECT_EQ(c.want.unmaximize, got.unmaximize);
  }
}

}  // namespace
