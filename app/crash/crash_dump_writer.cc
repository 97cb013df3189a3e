/*
 * Writes a plain-text crash report when the process gets a fatal signal, then lets that signal end
 * the process. InstallCrashHandlerInFolder stores the dump folder and the UTC offset in globals,
 * loads the unwinder and sets CrashDumpFilter on each signal. On a crash the filter builds the
 * file name from the current time and that offset, joins it to the folder and calls
 * WriteCrashDump. WriteCrashDump writes the signal details, the registers, the backtrace and
 * /proc/self/maps through the fixed-size Line buffer and plain system calls, with no heap
 * allocation.
 */
#include "app/crash/crash_dump_writer.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "foundation/module_directory.h"
#include "platform/base/signal_stack.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kFolderCapacity = 4096;

// Everything the handler needs is settled at install: nothing in it may
// allocate, lock or read the time zone.
char g_folder[kFolderCapacity];
// Taken at install, so every dump name uses the offset in force at that time.
long g_utc_offset_seconds = 0;

// Appends text to a fixed buffer; signal-safe.
class Line {
 public:
  // Keeps at most 511 bytes and silently drops the rest; the last byte is never used.
  void Text(const char* text) {
    while (*text != '\0' && size_ < sizeof(buffer_) - 1) buffer_[size_++] = *text++;
  }
  // Digits are collected lowest first and then written in reverse: -305 gives "-", then
  // '5','0','3' are stored and written out as "305".
  void Decimal(long long value) {
    if (value < 0) {
      Text("-");
      value = -value;
    }
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 24);
    while (count > 0) {
      char one[2] = {digits[--count], '\0'};
      Text(one);
    }
  }
  void Hex(uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    char text[19] = "0x";
    // Always 16 zero-padded digits, highest nibble first: 0x1f gives "0x000000000000001f".
    for (int i = 0; i < 16; ++i) text[2 + i] = kDigits[(value >> (60 - 4 * i)) & 0xf];
    text[18] = '\0';
    Text(text);
  }
  // Retries after partial writes and stops at an error or a zero-byte write; the buffer is emptied
  // either way.
  void WriteTo(int fd) {
    size_t done = 0;
    while (done < size_) {
      const ssize_t written = write(fd, buffer_ + done, size_ - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    size_ = 0;
  }

 private:
  char buffer_[512];
  size_t size_ = 0;
};

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void WriteRegisters(int fd, const void* context) {
#if defined(__x86_64__)
  static const char* const kNames[] = {
      "r8",  "r9",  "r10", "r11", "r12", "r13", "r14",    "r15", "rdi",    "rsi",     "rbp", "rbx",
      "rdx", "rax", "rcx", "rsp", "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  Line line;
  // Bounded by both arrays. Each register is written out at once, so the 512-byte buffer never
  // fills.
  for (int i = 0; i < NGREG && i < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])); ++i) {
    line.Text(kNames[i]);
    line.Text(" ");
    line.Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[i]));
    line.Text("\n");
    line.WriteTo(fd);
  }
#else
  (void)fd;
  (void)context;
#endif
}

void CopyMappings(int fd) {
  // Copies the raw file in 4 KB chunks and stops at the first short write.
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char buffer[4096];
  ssize_t got;
  while ((got = read(maps, buffer, sizeof(buffer))) > 0) {
    if (write(fd, buffer, static_cast<size_t>(got)) != got) break;
  }
  close(maps);
}

void CrashDumpFilter(int signal_number, siginfo_t* info, void* context) {
  // Restored before the re-raise, because the calls below may change errno.
  const int saved_errno = errno;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  char name[16];
  FormatCrashDumpName(now.tv_sec + g_utc_offset_seconds, name);
  // g_folder holds at most 4095 characters, so the folder plus the 13-byte name always fits.
  char path[kFolderCapacity + sizeof(name)];
  const size_t folder_length = strlen(g_folder);
  memcpy(path, g_folder, folder_length);
  memcpy(path + folder_length, name, strlen(name) + 1);
  WriteCrashDump(path, CrashContext{signal_number, info, context});
  errno = saved_errno;
  // SA_RESETHAND put the default action back; the signal is blocked while
  // this runs, so it is delivered, and ends the process, once this returns
  // (a faulting instruction would also fault again).
  raise(signal_number);
}

// Days since 1970-01-01 to a civil month and day (proleptic Gregorian).
void MonthAndDay(long long days, int* month, int* day) {
  // Counts from 0000-03-01, so the leap day falls last in a year. For days 0: era 4, day_of_era
  // 135080, year_of_era 369, day_of_year 306, shifted_month 10, which gives month 1, day 1.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
}

void TwoDigits(int value, char* out) {
  out[0] = static_cast<char>('0' + (value / 10) % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void FormatCrashDumpName(time_t local_seconds, char* out) {
  long long seconds = static_cast<long long>(local_seconds);
  // Floors negative times. -1 gives of_day 86399 and days -1, which is 31 December 23:59:59, named
  // "12315959.dmp".
  long long days = seconds / 86400;
  long long of_day = seconds % 86400;
  if (of_day < 0) {
    of_day += 86400;
    --days;
  }
  int month = 0;
  int day = 0;
  MonthAndDay(days, &month, &day);
  TwoDigits(month, out);
  TwoDigits(day, out + 2);
  TwoDigits(static_cast<int>(of_day % 3600 / 60), out + 4);
  TwoDigits(static_cast<int>(of_day % 60), out + 6);
  // Copies ".dmp" and its NUL, so the name takes 13 bytes in all.
  memcpy(out + 8, ".dmp", 5);
}

void WriteCrashDump(const char* path, const CrashContext& crash) {
  // O_TRUNC replaces any earlier dump with the same name.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  Line line;
  line.Text("signal ");
  line.Decimal(crash.signal_number);
  line.Text(" (");
  line.Text(SignalName(crash.signal_number));
  line.Text(") code ");
  line.Decimal(crash.info != nullptr ? crash.info->si_code : 0);
  line.Text("\naddress ");
  line.Hex(crash.info != nullptr ? reinterpret_cast<uintptr_t>(crash.info->si_addr) : 0);
  line.Text("\npid ");
  line.Decimal(getpid());
  line.Text("\n\nregisters\n");
  line.WriteTo(fd);
  if (crash.context != nullptr) WriteRegisters(fd, crash.context);
  line.Text("\nbacktrace\n");
  line.WriteTo(fd);
  void* frames[64];
  // The unwinder was loaded at install. backtrace_symbols_fd writes straight to fd without
  // allocating.
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, fd);
  line.Text("\nmappings\n");
  line.WriteTo(fd);
  CopyMappings(fd);
  close(fd);
}

bool InstallCrashHandlerInFolder(const std::string& folder) {
  std::string with_separator = folder;
  // An empty folder becomes "/".
  if (with_separator.empty() || with_separator.back() != '/') with_separator += '/';
  // Anything of 4096 bytes or more is refused, so the name and its NUL fit g_folder.
  if (with_separator.size() >= kFolderCapacity) return false;
  memcpy(g_folder, with_separator.c_str(), with_separator.size() + 1);

  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC.
  g_utc_offset_seconds = local.tm_gmtoff;

  // The first call loads the unwinder, which the handler must not have to.
  void* frames[1];
  backtrace(frames, 1);

  if (!base::EnsureAlternateSignalStack()) return false;

  struct sigaction action {};
  action.sa_sigaction = CrashDumpFilter;
  // SA_ONSTACK runs the handler on the alternate stack, so a stack overflow can still be reported.
  // SA_RESETHAND restores the default action for the re-raise. Without SA_NODEFER, the signal
  // being handled stays blocked while the handler runs.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  bool all = true;
  for (int signal_number : kFatalSignals) {
    // Keeps installing after a failure; the signals that did take stay handled even when the
    // result is false.
    if (sigaction(signal_number, &action, nullptr) != 0) all = false;
  }
  return all;
}

bool InstallCrashHandler() {
  const std::string folder = GetModuleDirectory();
  // Without a module directory there is no dump folder, so nothing is installed.
  if (folder.empty()) return false;
  return InstallCrashHandlerInFolder(folder);
}
