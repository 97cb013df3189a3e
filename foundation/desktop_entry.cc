/*
 * Converts between argument lists and desktop-entry Exec command lines, escapes and unescapes
 * string values, and reads the "[Desktop Entry]" group of a file's text into a key map.
 * ParseExecCommand undoes the quoting, in-quote backslashes and doubled '%' that FormatExecCommand
 * writes. ReadDesktopEntryGroup keeps values escaped, so they go through UnescapeDesktopString
 * before use.
 */
#include "foundation/desktop_entry.h"

#include <cstring>

namespace {

// Characters that make an Exec argument need quotes.
constexpr char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
// Characters that need a '\' inside quotes.
constexpr char kEscapedInQuotes[] = "\"`$\\";

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r";
  std::string::size_type begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return std::string();
  // A non-blank was found, so find_last_not_of cannot miss: " a b\r" gives begin 1, last 3, hence
  // "a b".
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace

std::string FormatExecCommand(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& argument : argv) {
    if (!command.empty()) command.push_back(' ');
    // An empty argument is quoted so that it survives as "" instead of vanishing between blanks.
    bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    if (quote) command.push_back('"');
    for (char c : argument) {
      if (quote && std::strchr(kEscapedInQuotes, c)) command.push_back('\\');
      // Doubling happens quoted or not: 50% is written as 50%%.
      if (c == '%') command.push_back('%');
      command.push_back(c);
    }
    if (quote) command.push_back('"');
  }
  return command;
}

bool ParseExecCommand(const std::string& command, std::vector<std::string>* argv) {
  argv->clear();
  size_t i = 0;
  const size_t n = command.size();
  for (;;) {
    while (i < n && command[i] == ' ') ++i;
    if (i >= n) return true;
    std::string argument;
    bool quoted = false;
    // A quote only toggles the state, so a"b c"d is read as the single argument "ab cd".
    while (i < n && (quoted || command[i] != ' ')) {
      char c = command[i++];
      if (c == '"') {
        quoted = !quoted;
      } else if (quoted && c == '\\') {
        // Inside quotes only the four characters Format escapes may follow a backslash; outside
        // quotes a backslash is kept as it is.
        if (i >= n || !std::strchr(kEscapedInQuotes, command[i])) return false;
        argument.push_back(command[i++]);
      } else if (c == '%' && i < n && command[i] == '%') {
        argument.push_back('%');
        ++i;
      } else {
        argument.push_back(c);
      }
    }
    if (quoted) return false;
    argv->push_back(argument);
  }
}

std::string EscapeDesktopString(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

std::string UnescapeDesktopString(const std::string& value) {
  std::string plain;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 >= value.size()) {
      plain.push_back(c);
      continue;
    }
    char next = value[++i];
    switch (next) {
      case '\\':
        plain.push_back('\\');
        break;
      case 'n':
        plain.push_back('\n');
        break;
      case 't':
        plain.push_back('\t');
        break;
      case 'r':
        plain.push_back('\r');
        break;
      case 's':
        plain.push_back(' ');
        break;
      default:
        plain.push_back('\\');
        plain.push_back(next);
    }
  }
  return plain;
}

std::map<std::string, std::string> ReadDesktopEntryGroup(const std::string& text) {
  std::map<std::string, std::string> keys;
  bool in_group = false;
  size_t start = 0;
  // Using <= also reads a last line that has no line feed; text ending in '\n' gives one empty
  // final line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    std::string::size_type equals = line.find('=');
    if (!in_group || equals == std::string::npos) continue;
    // emplace leaves an existing key alone, which is why the first of two equal keys counts.
    keys.emplace(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
  }
  return keys;
}
