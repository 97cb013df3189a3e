/*
 * Checks the crash handler in three ways: the dump name it derives from a local time, dumps
 * written by forked children that crash, and a direct call to WriteCrashDump. Each child installs
 * the handler in a temporary folder and then crashes, so the test process itself survives; the
 * parent waits for the child and reads the folder. A crashed child must still die by its own
 * signal and leave exactly one dump. That dump's text begins with the signal and holds backtrace
 * and mappings sections. Dump names are matched against every second between a clock reading taken
 * before the fork and one taken after it.
 */
#include "app/crash/crash_dump_writer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "foundation/zelvo/directory_watcher.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::TempDir;

// Reads the calendar fields as UTC, so each case below states exactly the fields
// FormatCrashDumpName is given when it is passed these seconds as local seconds.
time_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return timegm(&fields);
}

// The buffer has 16 bytes; every name checked here is 12 characters plus the terminator.
std::string NameAt(time_t local_seconds) {
  char name[16];
  FormatCrashDumpName(local_seconds, name);
  return name;
}

TEST(CrashDumpNameTest, MonthDayMinuteSecond) {
  struct Case {
    time_t when;
    const char* name;
  };
  // The name is month, day, minute and second, two digits each: 2026-07-03 09:05:07 gives 07, 03,
  // 05 and 07, and the hour and year are dropped. The last case lies 3538 seconds before the epoch
  // and still gives 12310102.
  const Case cases[] = {
      {UtcSeconds(2026, 7, 3, 9, 5, 7), "07030507.dmp"},
      // Another hour and year, the same name: the later dump replaces it.
      {UtcSeconds(2031, 7, 3, 22, 5, 7), "07030507.dmp"},
      {UtcSeconds(2024, 2, 29, 23, 59, 59), "02295959.dmp"},
      {UtcSeconds(2026, 12, 31, 0, 0, 0), "12310000.dmp"},
      {UtcSeconds(1970, 1, 1, 0, 0, 0), "01010000.dmp"},
      {UtcSeconds(1969, 12, 31, 23, 1, 2), "12310102.dmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, NameAt(c.when)) << c.name;
}

// The local time as the writer reckons it: the zone's offset now, on the
// clock the writer reads (time() reads a coarser one, which may still show
// the last second when the writer's has turned to the next).
time_t LocalSecondsNow() {
  struct timespec clock {};
  clock_gettime(CLOCK_REALTIME, &clock);
  const time_t now = clock.tv_sec;
  struct tm local {};
  localtime_r(&now, &local);
  // tm_gmtoff is the zone's offset east of UTC in seconds, so adding it yields local time as
  // seconds that NameAt reads field by field: at UTC+8, 01:00 UTC reads as 09:00.
  return now + local.tm_gmtoff;
}

TEST(CrashDumpWriterTest, AChildThatCrashesDiesByItsSignalAndLeavesTheDump) {
  // Each signal gets its own child and its own folder, so a dump left by one signal is never
  // counted for another.
  for (int signal_number : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS}) {
    TempDir folder;
    // An older dump of the same name is replaced, never appended to.
    const time_t before = LocalSecondsNow();
    // The exit codes tell apart how a child failed to die by its signal: 3 if the handler could
    // not be installed, 4 if raise returned.
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      if (!InstallCrashHandlerInFolder(folder.path())) _exit(3);
      raise(signal_number);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    const time_t after = LocalSecondsNow();
    // WEXITSTATUS only means something when the child exited normally; it is printed so that a 3
    // or a 4 shows which step went wrong.
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(signal_number, WTERMSIG(status));

    std::set<std::string> expected;
    // The dump is named for the second of the crash, which lies between the two readings, so every
    // name in that span is accepted; a crash that crosses into the next second allows two names.
    for (time_t t = before; t <= after; ++t) expected.insert(NameAt(t));
    const std::vector<std::string> names = FolderNames(folder.path());
    ASSERT_EQ(1u, names.size()) << signal_number;
    EXPECT_EQ(1u, expected.count(names[0])) << names[0];
    const std::string dump = ReadFile(folder.Child(names[0]));
    EXPECT_THAT(dump, ::testing::StartsWith("signal " + std::to_string(signal_number) + " ("));
    EXPECT_THAT(dump, ::testing::HasSubstr("\nbacktrace\n"));
    // The mappings name the program itself.
    EXPECT_THAT(dump, ::testing::HasSubstr("\nmappings\n"));
    EXPECT_THAT(dump, ::testing::HasSubstr("app_tests"));
  }
}

TEST(CrashDumpWriterTest, ADumpReplacesAnEarlierOneOfTheSameName) {
  TempDir folder;
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // Every name this second could give, already taken by a long file.
    const time_t now = LocalSecondsNow();
    // Three names, from now to now+2, still cover the second of the crash if the clock moves on
    // while these 1 MiB files are written.
    for (time_t t = now; t <= now + 2; ++t) {
      testing_support::WriteFile(folder.Child(NameAt(t)), std::string(1 << 20, 'o'));
    }
    if (!InstallCrashHandlerInFolder(folder.path())) _exit(3);
    raise(SIGSEGV);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  size_t replaced = 0;
  for (const std::string& name : FolderNames(folder.path())) {
    const std::string dump = ReadFile(folder.Child(name));
    // Only the dump begins with "signal "; the untouched files of 'o' are skipped. The dump must
    // hold no run of 'o', so it was truncated rather than written over the old bytes or appended
    // to them.
    if (dump.rfind("signal ", 0) == 0) {
      ++replaced;
      EXPECT_EQ(std::string::npos, dump.find("oooo")) << name;
    }
  }
  EXPECT_EQ(1u, replaced);
}

TEST(CrashDumpWriterTest, WriteCrashDumpWritesTheCrashItIsGivenOverAnyOldFile) {
  TempDir folder;
  const std::string path = folder.Child("given.dmp");
  testing_support::WriteFile(path, std::string(1 << 16, 'o'));
  siginfo_t info{};
  info.si_code = SEGV_MAPERR;
  info.si_addr = reinterpret_cast<void*>(0x1234);
  // Called directly with a made-up context: no signal is raised and no handler is installed. The
  // address is printed as 16 hex digits.
  WriteCrashDump(path.c_str(), CrashContext{SIGSEGV, &info, nullptr});
  const std::string dump = ReadFile(path);
  EXPECT_THAT(
      dump, ::testing::StartsWith("signal " + std::to_string(SIGSEGV) + " (SIGSEGV) code " +
                                  std::to_string(SEGV_MAPERR) + "\naddress 0x0000000000001234\n"));
  EXPECT_THAT(dump, ::testing::HasSubstr("\nbacktrace\n"));
  EXPECT_THAT(dump, ::testing::HasSubstr("\nmappings\n"));
  EXPECT_EQ(std::string::npos, dump.find("oooo"));

  // A folder that is not there: nothing is written, and nothing breaks.
  WriteCrashDump(folder.Child("none/x.dmp").c_str(), CrashContext{SIGABRT, nullptr, nullptr});
  EXPECT_EQ(std::vector<std::string>{"given.dmp"}, FolderNames(folder.path()));
}

// Never set here; because it is volatile, it is read on every call and gives Deeper a way out.
volatile bool g_stop_recursing = false;

// Uses up the stack until it faults.
int Deeper(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (g_stop_recursing) return frame[0];
  return Deeper(depth + 1) + frame[0];
}

class OverflowOnChange final : public zelvo::ReadDirectoryChangesDelegate {
 public:
  virtual ~OverflowOnChange() = default;
  // Runs on the watcher's thread, so the stack that overflows is that thread's own, not the main
  // thread's.
  void OnFileChanged(const std::string&) override { Deeper(0); }
};

// The folder watcher is one of the client's own threads: an overflow of
// its stack still leaves a dump.
TEST(CrashDumpWriterTest, AStackOverflowOnTheWatchersThreadLeavesTheDump) {
  TempDir folder;
  TempDir watched;
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    if (!InstallCrashHandlerInFolder(folder.path())) _exit(3);
    OverflowOnChange delegate;
    zelvo::ReadDirectoryChangesNotifyer watcher(&delegate);
    // Exit code 5 marks a watch that could not be set.
    if (!watcher.AddDirectory(watched.path())) _exit(5);
    testing_support::WriteFile(watched.Child("new.StormReplay"), "x");
    // The main thread only waits here. The watcher's fault should end the process long before 60
    // seconds; exit code 4 reports that it did not.
    sleep(60);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  const std::vector<std::string> names = FolderNames(folder.path());
  ASSERT_EQ(1u, names.size()) << "no dump from the overflowing thread";
  EXPECT_THAT(ReadFile(folder.Child(names[0])),
              ::testing::StartsWith("signal " + std::to_string(SIGSEGV) + " (SIGSEGV)"));
}

}  // namespace
