/*
 * Splits a command line into arguments by the Windows quoting rules. Blanks separate unquoted
 * text, quotes toggle a quoted run, and backslashes are literal unless a quote follows them.
 */
#include "platform/win/command_line.h"

namespace win {

std::vector<std::string> SplitCommandLineArguments(const std::string& text) {
  std::vector<std::string> arguments;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n) {
      char c = text[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t slashes = 0;
        while (i < n && text[i] == '\\') {
          ++slashes;
          ++i;
        }
        // Before a quote, each pair of backslashes gives one backslash. Three backslashes and a
        // quote give one backslash and a literal quote; two give one backslash and the quote still
        // toggles.
        if (i < n && text[i] == '"') {
          argument.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            argument.push_back('"');
            ++i;
          }
          // An even run leaves the quote to act as a quote below.
        } else {
          argument.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, a doubled quote gives one literal quote and the quoted run stays open.
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          argument.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      argument.push_back(c);
      ++i;
    }
    // An argument is pushed after every non-blank start, so a bare pair of quotes yields an empty
    // argument.
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace win
