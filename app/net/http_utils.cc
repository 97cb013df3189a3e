/*
 * Helpers for the request class: system details from uname for the user agent, a test for error
 * statuses, HTTP date formatting, and trimming of trailing white space for byte and UTF-16 text.
 * The user agent, the 64-bit answer and the registered message are each computed once in
 * function-local statics, which C++ initialises only once even when first called from several
 * threads.
 */
#include "app/net/http_utils.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/zelvo/ascii_chars.h"
#include "platform/win/registered_message.h"

namespace net {
namespace {

// The user agent is truncated to this many bytes.
constexpr size_t kMaxUserAgentLength = 260;

std::string SystemText() {
  struct utsname name;
  // If uname fails, the system text is just "Linux", with no version.
  if (uname(&name) != 0) return "Linux";
  // "6.1.0-13-amd64" -> 6 and 1.
  char* rest = nullptr;
  const long major = std::strtol(name.release, &rest, 10);
  // A release with no '.' after the major number gets minor 0, so "5" gives "5.0".
  const long minor = (rest && *rest == '.') ? std::strtol(rest + 1, nullptr, 10) : 0;
  char text[128];
  std::snprintf(text, sizeof text, "%s %ld.%ld", name.sysname, major, minor);
  return text;
}

bool IsWideSpace(char16_t c) {
  // ASCII units use the ASCII test. Above that, only the code points listed here and the range in
  // the default case count as white space.
  if (c < 0x80) return zelvo::ascii::IsSpace(static_cast<char>(c));
  switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool IsSixtyFourBitMachine(const std::string& machine) {
  return machine == "x86_64" || machine == "ia64";
}

bool IsHttpErrorStatus(int status) {
  // Outside these ranges nothing counts as an error: 429 and 416 do not, nor does any 3xx status.
  // A GET that receives them still has its body read.
  return (status >= 400 && status <= 415) || status == 449 || (status >= 500 && status <= 505);
}

bool IsWindows64Bit() {
  static const bool answer = [] {
    struct utsname name;
    // If uname fails, the machine counts as not 64-bit.
    return uname(&name) == 0 && IsSixtyFourBitMachine(name.machine);
  }();
  return answer;
}

unsigned int GetHttpRequestMessage() {
  static const unsigned int message = win::RegisterWindowMessage("Base/Net/HttpRequest");
  return message;
}

const std::string& BuildUserAgent() {
  static const std::string agent = [] {
    std::string text = "Mozilla/5.0 (" + SystemText() + (IsWindows64Bit() ? "; WOW64" : "") +
                       ") OrlemHttpRequest/1.0";
    if (text.size() > kMaxUserAgentLength) text.resize(kMaxUserAgentLength);
    return text;
  }();
  return agent;
}

std::string FormatHttpDate(const std::tm& utc) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Only the two fields used as array indices are checked. The day, time and year are printed as
  // they are.
  if (utc.tm_wday < 0 || utc.tm_wday > 6 || utc.tm_mon < 0 || utc.tm_mon > 11) {
    return std::string();
  }
  char text[64];
  // tm_year counts years from 1900, so 1900 is added back.
  std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string TrimTrailingSpace(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && zelvo::ascii::IsSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

std::u16string TrimTrailingSpaceW(const std::u16string& text) {
  size_t end = text.size();
  while (end > 0 && IsWideSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

}  // namespace net
