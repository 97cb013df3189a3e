/*
 * Runs the render program by hand, once with no arguments and once with "--type=renderer", and
 * expects each run to exit at once with status 255 and no output on stdout or stderr.
 */
#include <glib.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(RenderProgramTest, StartedByHandItEndsAtOnceWithMinusOne) {
  // A null argument ends argv early, so the first run has only the program name.
  for (const char* argument : {static_cast<const char*>(nullptr), "--type=renderer"}) {
    gchar* argv[] = {const_cast<gchar*>(TAMBLIN_RENDER_PROGRAM), const_cast<gchar*>(argument),
                     nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                             &status, &error))
        << (error ? error->message : "");
    // The check fails for any nonzero exit, so it must return FALSE here.
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr) == FALSE);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(255, WEXITSTATUS(status));
    EXPECT_STREQ("", out);
    EXPECT_STREQ("", err);
    g_free(out);
    g_free(err);
  }
}

}  // namespace
