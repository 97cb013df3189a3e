#include "app/replay/replay_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "tests/support/private_wine_user.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::PrivateWineUser;
using testing_support::WriteFile;

off_t SizeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_size;
}

class Reports : public CReplayTools::SurveillanceCallback {
 public:
  void OnNewReplay(const std::string& path) override {
    const off_t size = SizeOf(path);
    std::lock_guard<std::mutex> hold(lock_);
    paths_.push_back(path);
    times_.push_back(Clock::now());
    sized_.push_back({path, size});
    arrived_.notify_all();
  }
  void OnReplayChanged(const std::string& path) override {
    const off_t size = SizeOf(path);
    std::lock_guard<std::mutex> hold(lock_);
    sized_.push_back({path, size});
    changed_.push_back({path, size});
    arrived_.notify_all();
  }
  void OnReplayWriting(const std::string& path) override {
    std::lock_guard<std::mutex> hold(lock_);
    writing_.push_back({path, changed_.size()});
  }
  // Waits up to five seconds for `count` reports.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::seconds(5), [&] { return paths_.size() >= count; });
  }
  // The replays reported as new.
  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> hold(lock_);
    return paths_;
  }
  // Every report, new or changed, with the replay's size when it came.
  using Sized = std::vector<std::pair<std::string, off_t>>;
  Sized sized() {
    std::lock_guard<std::mutex> hold(lock_);
    return sized_;
  }
  // Waits up to a generous minute for a report of `path` at `size`.
  bool WaitForReportAt(const std::string& path, off_t size) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::seconds(60), [&] {
      return std::find(sized_.begin(), sized_.end(), std::make_pair(path, size)) != sized_.end();
    });
  }
  // Waits up to a generous minute for a change report of `path`.
  bool WaitForChangeOf(const std::string& path) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::seconds(60), [&] {
      return std::any_of(changed_.begin(), changed_.end(),
                         [&](const auto& report) { return report.first == path; });
    });
  }
  // The reports of changed replays, with their sizes.
  Sized changed() {
    std::lock_guard<std::mutex> hold(lock_);
    return changed_;
  }
  // The replays told as being written, each with the number of change
  // reports that had come before.
  std::vector<std::pair<std::string, size_t>> writing() {
    std::lock_guard<std::mutex> hold(lock_);
    return writing_;
  }
  Clock::time_point time(size_t i) {
    std::lock_guard<std::mutex> hold(lock_);
    return times_.at(i);
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> paths_;
  std::vector<Clock::time_point> times_;
  Sized sized_;
  Sized changed_;
  std::vector<std::pair<std::string, size_t>> writing_;
};

class ReplayWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    accounts_ = user_.Documents() + "/Heroes of the Storm/Accounts";
    replays_ = accounts_ + "/1-Hero-1-1234/Replays/Multiplayer";
    ASSERT_EQ(0u, CreateDirectoryTree(replays_));
  }
  void TearDown() override { StopWatching(); }

  // A replay written and closed at once; the report the tests wait for
  // after the cases that must report nothing.
  std::string Sentinel() {
    const std::string path = replays_ + "/sentinel.StormReplay";
    WriteFile(path, "replay");
    return path;
  }

  PrivateWineUser user_;
  std::string accounts_;
  std::string replays_;
  Reports reports_;
};

TEST_F(ReplayWatchTest, ProbeTellsWhetherSomebodyWrites) {
  const std::string path = replays_ + "/probe.StormReplay";
  EXPECT_EQ(ReplayWriteState::kUnreadable, ProbeReplayWrite(path));
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(ReplayWriteState::kBeingWritten, ProbeReplayWrite(path));
  close(writer);
  EXPECT_EQ(ReplayWriteState::kComplete, ProbeReplayWrite(path));
  // Readers do not hold it up.
  const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(ReplayWriteState::kComplete, ProbeReplayWrite(path));
  close(reader);
}

TEST_F(ReplayWatchTest, ANewReplayIsReportedOnceItsWriterClosedIt) {
  StartWatching(&reports_, "");
  // Held open for a second, as the game holds the replay it writes.
  const std::string path = replays_ + "/2026-12-12 20.00.00 天空之境.StormReplay";
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(6, write(writer, "replay", 6));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(reports_.paths().empty());
  const Clock::time_point closed = Clock::now();
  close(writer);
  ASSERT_TRUE(reports_.WaitFor(1));
  EXPECT_EQ(std::vector<std::string>{path}, reports_.paths());
  EXPECT_GE(reports_.time(0), closed);
}

TEST_F(ReplayWatchTest, OnlyNewReplaysAreReported) {
  const std::string existing = replays_ + "/old.StormReplay";
  WriteFile(existing, "replay");
  StartWatching(&reports_, "");
  WriteFile(replays_ + "/lower.stormreplay", "x");
  WriteFile(replays_ + "/notes.txt", "x");
  WriteFile(replays_ + "/StormReplay", "x");
  // Changed, renamed and deleted replays are no new ones.
  WriteFile(existing, "changed");
  ASSERT_EQ(0, rename(existing.c_str(), (replays_ + "/renamed.StormReplay").c_str()));
  ASSERT_EQ(0, unlink((replays_ + "/renamed.StormReplay").c_str()));
  const std::string sentinel = Sentinel();
  ASSERT_TRUE(reports_.WaitFor(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(std::vector<std::string>{sentinel}, reports_.paths());
}

TEST_F(ReplayWatchTest, AReplayGoneBeforeItsTestIsGivenUp) {
  StartWatching(&reports_, "");
  // Created and deleted before the watcher gets to it: nothing to wait for.
  const std::string gone = replays_ + "/gone.StormReplay";
  WriteFile(gone, "x");
  ASSERT_EQ(0, unlink(gone.c_str()));
  const std::string sentinel = Sentinel();
  // The watcher may reach the file in the moment between its close and its
  // removal, and then rightly reports it: what matters is that the gone
  // file holds nothing up.
  ASSERT_TRUE(reports_.WaitFor(1));
  if (reports_.paths().back() != sentinel) {
    ASSERT_TRUE(reports_.WaitFor(2));
  }
  EXPECT_EQ(sentinel, reports_.paths().back());
}

// A FIFO waits in its open for a writer, a device never ends: neither is
// opened, so later replays are still reported and stopping returns.
TEST_F(ReplayWatchTest, WhatIsNoRegularFileIsPassedOverWithoutBeingOpened) {
  StartWatching(&reports_, "");
  const std::string fifo = replays_ + "/pipe.StormReplay";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, symlink("/dev/zero", (replays_ + "/zero.StormReplay").c_str()));
  ASSERT_EQ(0, mkdir((replays_ + "/folder.StormReplay").c_str(), 0700));
  const std::string sentinel = Sentinel();
  const bool reported = reports_.WaitFor(1);
  StopWatching();
  // Frees an open of the FIFO that waits for a writer, should one be stuck.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) close(writer);
  ASSERT_TRUE(reported);
  EXPECT_EQ(std::vector<std::string>{sentinel}, reports_.paths());
  EXPECT_EQ(ReplayWriteState::kUnreadable, ProbeReplayWrite(fifo));
}

TEST_F(ReplayWatchTest, NoAccountsFolderMeansSilence) {
  testing_support::RemoveTree(accounts_);
  StartWatching(&reports_, "");
  ASSERT_EQ(0u, CreateDirectoryTree(replays_));
  Sentinel();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(reports_.paths().empty());
}

TEST_F(ReplayWatchTest, StoppingDuringAWaitReportsNothing) {
  StartWatching(&reports_, "");
  const std::string path = replays_ + "/locked.StormReplay";
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(writer, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point asked = Clock::now();
  StopWatching();
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(500));
  close(writer);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(reports_.paths().empty());
}

TEST_F(ReplayWatchTest, StartingAgainReplacesTheWatching) {
  Reports first;
  StartWatching(&first, "");
  StartWatching(&reports_, "");
  const std::string sentinel = Sentinel();
  ASSERT_TRUE(reports_.WaitFor(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(std::vector<std::string>{sentinel}, reports_.paths());
  EXPECT_TRUE(first.paths().empty());
  // Watching started after a stop still waits for writers.
  StopWatching();
  StartWatching(&reports_, "");
  const std::string path = replays_ + "/later.StormReplay";
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(writer, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(1u, reports_.paths().size());
  close(writer);
  ASSERT_TRUE(reports_.WaitFor(2));
  EXPECT_EQ(path, reports_.paths().back());
}

// A replay whose writer goes on after the replay was first reported (it
// opens, appends and closes again and again, pausing between pieces for
// less than the settle time but well over the watcher's look at it) or that
// was already being written when the watching began is read too early: it
// is told as being written once, and reported as changed once it has
// settled, once for its final content and never for a part; the closes
// queued meanwhile report nothing more. A writer that holds the file open
// until it is done is reported when it closes, and never again.
TEST_F(ReplayWatchTest, AReplayWrittenInPiecesIsReportedAgainOnceComplete) {
  const struct {
    const char* what;
    bool there_at_start;
    bool held_open;
  } cases[] = {
      {"new, in pieces", false, false},
      {"there at the start, in pieces", true, false},
      {"new, held open throughout", false, true},
  };
  // Appended to once each case is over: its change report comes after
  // everything the case's writer made happen.
  const std::string marker = replays_ + "/marker.StormReplay";
  WriteFile(marker, "m");
  int case_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = replays_ + "/pieces-" + std::to_string(++case_number) + ".StormReplay";
    if (c.there_at_start) WriteFile(path, "first piece");
    StartWatching(&reports_, "");
    const size_t new_before = reports_.paths().size();
    int held = -1;
    if (c.held_open) held = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    for (int piece = 0; piece < 8; ++piece) {
      const int fd =
          c.held_open ? held : open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(6, write(fd, "piece.", 6));
      if (!c.held_open) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (c.held_open) close(held);
    const off_t complete = SizeOf(path);

    ASSERT_TRUE(reports_.WaitForReportAt(path, complete));
    const std::string flushed = "m" + std::to_string(case_number);
    {
      const int fd = open(marker.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(static_cast<ssize_t>(flushed.size()), write(fd, flushed.data(), flushed.size()));
      close(fd);
    }
    ASSERT_TRUE(reports_.WaitForReportAt(marker, SizeOf(marker)));
    StopWatching();

    // Read once as it ends, as new (when the writer held it to the end)
    // or as changed.
    const Reports::Sized sized = reports_.sized();
    EXPECT_EQ(1, std::count(sized.begin(), sized.end(), std::make_pair(path, complete)));
    // No part was reported as a change.
    const Reports::Sized changed = reports_.changed();
    for (const auto& report : changed) {
      if (report.first == path) {
        EXPECT_EQ(complete, report.second) << "a part reported";
      }
    }
    // Told as being written once, before its one report, unless its writer
    // held it to the end.
    std::vector<size_t> told;
    for (const auto& notice : reports_.writing()) {
      if (notice.first == path) told.push_back(notice.second);
    }
    if (c.held_open) {
      EXPECT_TRUE(told.empty());
    } else {
      ASSERT_EQ(1u, told.size());
      const auto report = std::find(changed.begin(), changed.end(), std::make_pair(path, complete));
      EXPECT_LE(told[0], static_cast<size_t>(report - changed.begin()));
    }
    const std::vector<std::string> added = reports_.paths();
    EXPECT_EQ(
        c.there_at_start ? 0 : 1,
        std::count(added.begin() + static_cast<std::ptrdiff_t>(new_before), added.end(), path));
  }
}

// A replay just reported new may be the first of its pieces: a read of it
// that failed within the settle time asks for it to be told as being
// written and reported once it has settled, though nothing more came. One
// that settled, one never reported and any after the watching stopped are
// not waited for.
TEST_F(ReplayWatchTest, AReadOfANewReplayThatFailedIsFollowedByItsSettledReport) {
  StartWatching(&reports_, "");
  const std::string path = replays_ + "/first-piece.StormReplay";
  WriteFile(path, "first piece");
  ASSERT_TRUE(reports_.WaitFor(1));
  EXPECT_FALSE(ReplayStillBeingWritten(replays_ + "/never.StormReplay"));
  EXPECT_TRUE(ReplayStillBeingWritten(path));
  EXPECT_TRUE(ReplayStillBeingWritten(path));
  ASSERT_TRUE(reports_.WaitForChangeOf(path));
  // Once: not again for the second ask, nor for the new report itself.
  EXPECT_EQ(1u, reports_.changed().size());
  ASSERT_EQ(1u, reports_.writing().size());
  EXPECT_EQ(path, reports_.writing()[0].first);
  EXPECT_EQ(0u, reports_.writing()[0].second);
  EXPECT_FALSE(ReplayStillBeingWritten(path));

  // Nothing asked about it: settled quietly.
  const std::string whole = replays_ + "/whole.StormReplay";
  WriteFile(whole, "whole replay");
  ASSERT_TRUE(reports_.WaitFor(2));
  std::this_thread::sleep_for(kReplaySettleTime + std::chrono::seconds(1));
  EXPECT_FALSE(ReplayStillBeingWritten(whole));
  EXPECT_EQ(1u, reports_.changed().size());

  const std::string late = replays_ + "/late.StormReplay";
  WriteFile(late, "late replay");
  ASSERT_TRUE(reports_.WaitFor(3));
  StopWatching();
  EXPECT_FALSE(ReplayStillBeingWritten(late));
}

// Another program (a copy or sync tool, the game under Wine) may open a new
// replay for writing at any moment, also while the probe holds it. Writers
// in processes of their own reopen a set of replays over and over (making
// the missing ones), and the test deletes them so that they come back as new
// ones: each is probed by the watcher while the writers race it, and one of
// them by the test too, as often as it can.
class ReplayWriterRaceTest : public ReplayWatchTest {
 protected:
  static constexpr int kWriters = 3;
  static constexpr size_t kReports = 500;

  // The exit status of the process running the race: 0 when the watcher
  // reported the replays the writers made, as many as asked.
  int Race() {
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
      names.push_back(replays_ + "/race-" + std::to_string(i) + ".StormReplay");
    }
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "while :; do for f in \"$@\"; do : >>\"$f\"; done; done", "writer"};
    argv.insert(argv.end(), names.begin(), names.end());
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(&arg[0]);
    args.push_back(nullptr);

    StartWatching(&reports_, "");
    std::vector<pid_t> writers;
    const pid_t self = getpid();
    for (int i = 0; i < kWriters; ++i) {
      const pid_t writer = fork();
      if (writer == 0) {
        // Gone with the racing process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self) _exit(1);
        execv(args[0], args.data());
        _exit(1);
      }
      if (writer > 0) writers.push_back(writer);
    }
    // The number of reports ends the race; the time limit only a failure.
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
    while (reports_.paths().size() < kReports && Clock::now() < give_up) {
      for (const std::string& name : names) {
        unlink(name.c_str());
        for (int i = 0; i < 8; ++i) ProbeReplayWrite(names[0]);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StopWatching();
    for (const pid_t writer : writers) {
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
    }
    return writers.size() == kWriters && reports_.paths().size() >= kReports ? 0 : 1;
  }
};

// In a process of its own, so that an end by a signal shows.
TEST_F(ReplayWriterRaceTest, OtherProgramsReopeningNewReplaysNeverEndTheWatcher) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(Race()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
