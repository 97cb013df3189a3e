#include "platform/win/user_runtime_path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/instance_socket.h"
#include "platform/win/named_mutex.h"
#include "tests/support/another_user.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::AnotherUsersListener;
using testing_support::CanActAsAnotherUser;
using testing_support::GiveToAnotherUser;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;

constexpr char kName[] = "runtime-test";

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::string UserFolderName() { return "tamblin-" + std::to_string(geteuid()); }

// A run without XDG_RUNTIME_DIR, with a temporary and a configuration
// folder of its own.
class UserRuntimePathTest : public ::testing::Test {
 protected:
  std::string SharedFolder() const { return temp_.Child(UserFolderName()); }
  std::string ConfigFolder() const { return config_.Child("Tamblin"); }

  TempDir temp_;
  TempDir config_;
  ScopedEnvVar tmpdir_{"TMPDIR", temp_.path()};
  ScopedEnvVar config_var_{"XDG_CONFIG_HOME", config_.path()};
  ScopedEnvVar runtime_{"XDG_RUNTIME_DIR", nullptr};
};

// In a process of its own, as a second instance: whether it finds the lock
// held and the first one's socket listening, both of its user. (A fork
// shares what the first one remembers; the program's own test starts the
// client afresh.)
bool ASecondInstanceFindsTheFirst() {
  const pid_t second = fork();
  if (second == 0) {
    win::NamedMutex mutex;
    const bool held = mutex.Create(kName) && mutex.last_error() == win::ERROR_ALREADY_EXISTS;
    const std::string path = win::InstanceSocketPath(kName);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = testing_support::UnixSocketAddress(path);
    uid_t peer = 0;
    const bool listening =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        win::PeerUid(fd, &peer) && peer == geteuid();
    _exit(held && listening ? 0 : 1);
  }
  int status = 0;
  return second > 0 && waitpid(second, &status, 0) == second && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(UserRuntimePathTest, TheRuntimeFolderServesOnlyWhenItIsTheUsersAlone) {
  TempDir runtime;
  const struct {
    const char* what;
    std::function<std::string()> runtime;
    bool used;
  } cases[] = {
      {"private to the user", [&] { return runtime.path(); }, true},
      {"with a trailing slash", [&] { return runtime.path() + "/"; }, true},
      {"relative", [] { return std::string("run"); }, false},
      {"missing", [&] { return runtime.Child("missing"); }, false},
      {"open to others",
       [&] {
         const std::string open = runtime.Child("open");
         EXPECT_EQ(0, mkdir(open.c_str(), 0700));
         EXPECT_EQ(0, chmod(open.c_str(), 0755));
         return open;
       },
       false},
      {"another user's",
       [&] {
         const std::string foreign = runtime.Child("foreign");
         EXPECT_EQ(0, mkdir(foreign.c_str(), 0700));
         GiveToAnotherUser(foreign);
         return foreign;
       },
       false},
  };
  EXPECT_EQ(SharedFolder() + "/" + kName + ".lock", win::NamedMutex::LockFilePath(kName));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's" && !CanActAsAnotherUser()) continue;
    const std::string folder = c.runtime();
    ScopedEnvVar set("XDG_RUNTIME_DIR", folder);
    const std::string expected =
        c.used ? runtime.path() + "/" + kName + ".lock" : SharedFolder() + "/" + kName + ".lock";
    EXPECT_EQ(expected, win::NamedMutex::LockFilePath(kName));
    EXPECT_EQ(FolderOf(expected) + "/" + kName + ".sock", win::InstanceSocketPath(kName));
  }
  // The temporary folder's own is made private to the user.
  struct stat st;
  ASSERT_EQ(0, lstat(SharedFolder().c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_EQ(geteuid(), st.st_uid);
}

// Whatever another user made first in the temporary folder (where anybody
// may make anything) is passed over and left as it is, and the lock and the
// socket still keep a second instance from running.
TEST_F(UserRuntimePathTest, WhatAnotherUserMadeFirstIsNotUsedAndASecondInstanceIsRefused) {
  const std::string old_lock =
      temp_.Child(std::string(kName) + "-" + std::to_string(geteuid()) + ".lock");
  int held_lock = -1;
  int foreign_socket = -1;
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    bool foreign;
  } cases[] = {
      {"the user's folder, made by another user",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         GiveToAnotherUser(folder);
       },
       true},
      {"the user's folder, open to everybody",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         ASSERT_EQ(0, chmod(folder.c_str(), 0777));
       },
       false},
      {"the user's folder, open to the group",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         ASSERT_EQ(0, chmod(folder.c_str(), 0770));
       },
       false},
      {"a link in the user's folder's place",
       [&](const std::string& folder) {
         ASSERT_EQ(0, symlink(config_.path().c_str(), folder.c_str()));
       },
       false},
      {"a file in the user's folder's place",
       [](const std::string& folder) { testing_support::WriteFile(folder, "a file"); }, false},
      // The names the lock and the socket once had there, taken by another
      // user: a lock open to all and held, and a socket that listens.
      {"another user's lock and socket at the user-named paths",
       [&](const std::string&) {
         held_lock = open(old_lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
         ASSERT_GE(held_lock, 0);
         ASSERT_EQ(0, fchmod(held_lock, 0666));
         GiveToAnotherUser(old_lock);
         ASSERT_EQ(0, flock(held_lock, LOCK_EX | LOCK_NB));
         foreign_socket = AnotherUsersListener(
             temp_.Child(std::string(kName) + "-" + std::to_string(geteuid()) + ".sock"));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.foreign && !CanActAsAnotherUser()) continue;
    const std::string planted = SharedFolder();
    c.plant(planted);
    struct stat before = {};
    const bool had_planted = lstat(planted.c_str(), &before) == 0;

    const std::string lock = win::NamedMutex::LockFilePath(kName);
    const std::string socket = win::InstanceSocketPath(kName);
    ASSERT_NE("", lock);
    EXPECT_EQ(FolderOf(lock), FolderOf(socket));
    // Judged here by its own status, not by the function that chose it.
    struct stat chosen;
    ASSERT_EQ(0, lstat(FolderOf(lock).c_str(), &chosen)) << lock;
    EXPECT_TRUE(S_ISDIR(chosen.st_mode)) << lock;
    EXPECT_EQ(geteuid(), chosen.st_uid) << lock;
    EXPECT_EQ(0u, chosen.st_mode & 077) << lock;

    win::NamedMutex first;
    ASSERT_TRUE(first.Create(kName));
    EXPECT_TRUE(first.owned());
    win::InstanceSocketServer listener;
    EXPECT_TRUE(listener.Listen(socket));
    EXPECT_TRUE(ASecondInstanceFindsTheFirst());

    if (had_planted) {
      struct stat after;
      ASSERT_EQ(0, lstat(planted.c_str(), &after));
      EXPECT_EQ(before.st_mode, after.st_mode);
      EXPECT_EQ(before.st_uid, after.st_uid);
    }
    first.Close();
    listener.Close();
    testing_support::RemoveTree(planted);
    testing_support::RemoveTree(ConfigFolder());
  }
  if (held_lock >= 0) close(held_lock);
  if (foreign_socket >= 0) close(foreign_socket);
}

// With no folder private to the user, no lock and no socket are made
// anywhere else: the instance check fails plainly.
TEST_F(UserRuntimePathTest, WithoutAPrivateFolderNothingIsMadeInAnOpenOne) {
  ASSERT_EQ(0, mkdir(SharedFolder().c_str(), 0777));
  ASSERT_EQ(0, chmod(SharedFolder().c_str(), 0777));
  ASSERT_EQ(0, mkdir(ConfigFolder().c_str(), 0777));
  ASSERT_EQ(0, chmod(ConfigFolder().c_str(), 0777));
  EXPECT_EQ("", win::NamedMutex::LockFilePath(kName));
  EXPECT_EQ("", win::InstanceSocketPath(kName));
  win::NamedMutex mutex;
  EXPECT_FALSE(mutex.Create(kName));
  win::InstanceSocketServer listener;
  EXPECT_FALSE(listener.Listen(win::InstanceSocketPath(kName)));
  EXPECT_EQ(std::vector<std::string>{}, testing_support::FolderNames(SharedFolder()));
  EXPECT_EQ(std::vector<std::string>{}, testing_support::FolderNames(ConfigFolder()));
}

// The user's private folder in a folder open to all: made when missing,
// kept when it is the user's alone, and otherwise passed over for the one
// in the configuration folder, without anything made (and left) beside
// what was planted, however often it is asked for.
TEST_F(UserRuntimePathTest, APrivateFolderSomeoneElseCouldControlGivesWayAndLeavesNothing) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    bool foreign;
  } cases[] = {
      {"open to everybody",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         ASSERT_EQ(0, chmod(folder.c_str(), 0777));
       },
       false},
      {"open to the group",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         ASSERT_EQ(0, chmod(folder.c_str(), 0770));
       },
       false},
      {"a link to a folder",
       [](const std::string& folder) { ASSERT_EQ(0, symlink("/tmp", folder.c_str())); }, false},
      {"a file", [](const std::string& folder) { testing_support::WriteFile(folder, "a file"); },
       false},
      {"another user's",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         GiveToAnotherUser(folder);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.foreign && !CanActAsAnotherUser()) continue;
    TempDir parent;
    const std::string planted = parent.Child(UserFolderName());
    c.plant(planted);
    struct stat before;
    ASSERT_EQ(0, lstat(planted.c_str(), &before));

    for (int start = 0; start < 3; ++start)
      EXPECT_EQ(ConfigFolder(), win::PrivateUserFolderIn(parent.path()));
    EXPECT_TRUE(win::IsPrivateFolderOfUser(ConfigFolder(), geteuid()));
    EXPECT_EQ(std::vector<std::string>{UserFolderName()},
              testing_support::FolderNames(parent.path()));
    struct stat after;
    ASSERT_EQ(0, lstat(planted.c_str(), &after));
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(before.st_uid, after.st_uid);
  }
  // Free, it is made private to the user and used again.
  TempDir parent;
  const std::string made = parent.Child(UserFolderName());
  EXPECT_EQ(made, win::PrivateUserFolderIn(parent.path()));
  EXPECT_EQ(made, win::PrivateUserFolderIn(parent.path()));
  EXPECT_TRUE(win::IsPrivateFolderOfUser(made, geteuid()));
}

}  // namespace
