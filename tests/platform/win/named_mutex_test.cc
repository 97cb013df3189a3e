/*
 * Tests a named mutex held through a lock file. The first creator of a name owns it. Later
 * creators get a valid but unowned handle and ERROR_ALREADY_EXISTS, and closing the owner frees
 * the name. Further tests cover name checks, refusing a symlink planted at the lock path, release
 * when the holding process is killed, no inheritance by launched children, and InstanceMutex,
 * which creates on construction. Several tests share kName, so a lock one of them left held would
 * make the next see ERROR_ALREADY_EXISTS.
 */
#include "platform/win/named_mutex.h"

#include <signal.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win/process_launch.h"
#include "tests/platform/win/process_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Eventually;

constexpr char kName[] = "{5F8CCCD5-CDA7-46BF-8ABC-1FEE230447D3}";

// True only when creation succeeds yet reports ERROR_ALREADY_EXISTS, that is, when some other
// handle or process holds the name.
bool HeldBySomeoneElse() {
  win::NamedMutex probe;
  return probe.Create(kName) && probe.last_error() == win::ERROR_ALREADY_EXISTS;
}

TEST(NamedMutexTest, FirstHolderOwnsLaterOnesSeeItExists) {
  win::NamedMutex first;
  ASSERT_TRUE(first.Create(kName));
  EXPECT_TRUE(first.owned());
  EXPECT_EQ(win::ERROR_SUCCESS, first.last_error());
  // Create also sets the thread's last error, so GetLastError after it agrees with last_error().
  EXPECT_EQ(win::ERROR_SUCCESS, win::GetLastError());

  win::NamedMutex second;
  ASSERT_TRUE(second.Create(kName));
  EXPECT_TRUE(second.valid());
  EXPECT_FALSE(second.owned());
  EXPECT_EQ(win::ERROR_ALREADY_EXISTS, second.last_error());
  EXPECT_EQ(win::ERROR_ALREADY_EXISTS, win::GetLastError());

  // Another name is another mutex.
  win::NamedMutex other;
  ASSERT_TRUE(other.Create(std::string(kName) + "-other"));
  EXPECT_TRUE(other.owned());

  // The unowned second handle is still open here, yet closing the owner frees the name, and a
  // third creator owns it.
  first.Close();
  EXPECT_FALSE(first.valid());
  win::NamedMutex third;
  ASSERT_TRUE(third.Create(kName));
  EXPECT_TRUE(third.owned());
}

TEST(NamedMutexTest, RefusesNamesThatAreNotFileNames) {
  // Each name is empty or holds a slash, so none can be a single file name; every one is refused
  // with ERROR_BAD_PATHNAME and leaves the mutex invalid.
  for (const char* name : {"", "a/b", "../escape", "/abs"}) {
    win::NamedMutex mutex;
    EXPECT_FALSE(mutex.Create(name)) << name;
    EXPECT_FALSE(mutex.valid());
    EXPECT_EQ(win::ERROR_BAD_PATHNAME, mutex.last_error());
  }
}

TEST(NamedMutexTest, DoesNotFollowALinkPlantedAtTheLockPath) {
  testing_support::TempDir dir;
  std::string target = dir.Child("victim");
  testing_support::WriteFile(target, "keep");
  // Places a symlink at the exact path the lock for "planted" would use; Create must fail rather
  // than open through it, and the target must still read "keep".
  std::string lock = win::NamedMutex::LockFilePath("planted");
  ASSERT_EQ(0, symlink(target.c_str(), lock.c_str()));
  win::NamedMutex mutex;
  EXPECT_FALSE(mutex.Create("planted"));
  EXPECT_EQ("keep", testing_support::ReadFile(target));
  // Removing the link by hand keeps later runs from finding it at the lock path.
  unlink(lock.c_str());
}

TEST(NamedMutexTest, IsReleasedWhenItsHolderDies) {
  if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "flock(1) is not installed";
  std::string lock = win::NamedMutex::LockFilePath(kName);
  pid_t holder = 0;
  // With --no-fork, flock takes the lock on the same lock file and becomes sleep while holding it,
  // so killing that pid drops the lock with it.
  ASSERT_TRUE(win::LaunchProcess({"/usr/bin/flock", "--no-fork", lock, "/bin/sleep", "30"}, "", 0,
                                 &holder));
  // The child takes the lock on its own time, so poll until a probe sees it held before killing
  // it.
  ASSERT_TRUE(Eventually(HeldBySomeoneElse));
  kill(holder, SIGKILL);
  EXPECT_TRUE(Eventually([] { return !HeldBySomeoneElse(); }));
}

TEST(NamedMutexTest, ProgramsWeStartDoNotInheritIt) {
  pid_t child = 0;
  {
    win::NamedMutex mutex;
    ASSERT_TRUE(mutex.Create(kName));
    ASSERT_TRUE(mutex.owned());
    // The child is started while the lock is owned. Once the scope closes the mutex, a new creator
    // must own it, which would fail if the child had inherited the lock.
    ASSERT_TRUE(win::LaunchProcess({"/bin/sleep", "30"}, "", 0, &child));
  }
  win::NamedMutex after;
  ASSERT_TRUE(after.Create(kName));
  EXPECT_TRUE(after.owned()) << "the child kept the lock alive";
  kill(child, SIGKILL);
}

TEST(InstanceMutexTest, AsksForTheMutexWhenMadeAndKeepsWhatCameOfIt) {
  win::InstanceMutex first(kName);
  EXPECT_TRUE(first.valid());
  EXPECT_TRUE(first.owned());
  EXPECT_EQ(win::ERROR_SUCCESS, first.last_error());
  {
    win::InstanceMutex second(kName);
    EXPECT_TRUE(second.valid());
    EXPECT_FALSE(second.owned());
    EXPECT_EQ(win::ERROR_ALREADY_EXISTS, second.last_error());
  }
  // The second InstanceMutex never owned the name, so its end must not release the first one's
  // lock.
  EXPECT_TRUE(HeldBySomeoneElse()) << "a second holder's end leaves the first one's lock";
  first.Close();
  EXPECT_FALSE(first.valid());
  EXPECT_FALSE(HeldBySomeoneElse());

  // An empty name fails during construction; the result can only be seen through valid() and
  // last_error().
  win::InstanceMutex unnamed("");
  EXPECT_FALSE(unnamed.valid());
  EXPECT_EQ(win::ERROR_BAD_PATHNAME, unnamed.last_error());
}

}  // namespace
