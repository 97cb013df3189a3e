// Small pieces of the request class: the status codes it treats as errors,
// its user agent, the HTTP date format and trimming.
#pragma once

#include <ctime>
#include <string>

namespace net {

// 400 to 415, 449 and 500 to 505.
bool IsHttpErrorStatus(int status);

// True on an x86-64 or Itanium machine, whatever this program's own width:
// the machine's architecture is what the user agent's "; WOW64" token has
// always reported. Worked out once.
bool IsWindows64Bit();

// True for the machine names (uname's "machine") IsWindows64Bit counts as
// 64-bit.
bool IsSixtyFourBitMachine(const std::string& machine);

// The window message the request class registers under
// "Base/Net/HttpRequest"; the same number on every call.
unsigned int GetHttpRequestMessage();

// "Mozilla/5.0 (<system>[; WOW64]) OrlemHttpRequest/1.0", where <system> is
// the kernel's name and its major and minor version ("Linux 6.1"). At most
// 260 characters; worked out once.
const std::string& BuildUserAgent();

// RFC 1123 without the zone: "Sun, 06 Nov 1994 08:49:37" from a broken-down
// UTC time. Empty when the day of the week or the month is out of range.
std::string FormatHttpDate(const std::tm& utc);

// The text without its trailing run of white space (space, \t, \n, \v, \f,
// \r); bytes of 0x80 and above are never white space.
std::string TrimTrailingSpace(const std::string& text);

// The same for UTF-16 text, where white space also takes in the Unicode
// space characters (no-break, ideographic and the other separators).
std::u16string TrimTrailingSpaceW(const std::u16string& text);

}  // namespace net
