// The desktop settings the window layer reads from GTK.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "platform/win/ui/notification_icon.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using DesktopSettingsTest = window_test::WindowLayerTest;

TEST_F(DesktopSettingsTest, AnimationsAndDoubleClickTimeFollowTheSettings) {
  GtkSettings* settings = gtk_settings_get_default();
  ASSERT_NE(nullptr, settings);
  // The current values are read first and put back at the end, because the default GtkSettings is
  // shared by the whole process.
  gboolean animations = TRUE;
  gint double_click = 0;
  g_object_get(settings, "gtk-enable-animations", &animations, "gtk-double-click-time",
               &double_click, nullptr);

  // Both values are read live from the settings: animations follow the flag in both directions,
  // and the double-click time is 275 as set.
  g_object_set(settings, "gtk-enable-animations", FALSE, "gtk-double-click-time", 275, nullptr);
  EXPECT_FALSE(win::DesktopAnimationsOn());
  EXPECT_EQ(275u, win::GetDoubleClickTime());
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  EXPECT_TRUE(win::DesktopAnimationsOn());

  g_object_set(settings, "gtk-enable-animations", animations, "gtk-double-click-time", double_click,
               nullptr);
}

}  // namespace
