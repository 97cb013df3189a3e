/*
 * Implements the profile reads and writes over a file's text kept as lines, each line remembering
 * its own ending so that JoinLines gives back the original bytes. ParseLine sorts a line into
 * section, key or other. Find walks the lines to the first key of the name in a section of the
 * name. Reads copy the value out, limited by a UTF-16 count; writes edit or insert lines through
 * SetLine and replace the whole file. One process-wide mutex covers each read, and a write's read,
 * edit and replace, so writers in this process never lose each other's changes.
 */
#include "platform/win/profile_file.h"

#include <limits>
#include <mutex>
#include <vector>

#include "platform/win/own_file.h"

namespace win {
namespace {

std::mutex& ProfileMutex() {
  // A function-local static is built on first use, so the lock exists even for calls made during
  // static initialization.
  static std::mutex mutex;
  return mutex;
}

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\n", "\r\n" or "" for a last line without one
};

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string name;   // section or key name, blanks trimmed
  std::string value;  // a key's raw value, blanks trimmed
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool NamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  // An empty text gives no lines at all, and a text ending in '\n' gives no empty last line.
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    Line line;
    if (newline == std::string::npos) {
      line.text = text.substr(start);
      start = text.size();
      // A CR-LF file cut before its last LF: the CR still ends the line
      // rather than belonging to the value.
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.end = "\r";
      }
    } else {
      line.text = text.substr(start, newline - start);
      line.end = "\n";
      // The CR before an LF moves into the line end, so a CR-LF file comes back unchanged.
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.end = "\r\n";
      }
      start = newline + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) text += line.text + line.end;
  return text;
}

ParsedLine ParseLine(const std::string& raw, bool first) {
  std::string text = raw;
  // A UTF-8 byte-order mark is ignored only on the file's first line.
  if (first && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  text = Trimmed(text);
  ParsedLine parsed;
  if (text.empty() || text[0] == ';') return parsed;
  if (text[0] == '[') {
    const size_t close = text.find(']');
    // A '[' line without ']' is neither a section nor a key, so it does not end the current
    // section.
    if (close == std::string::npos) return parsed;
    parsed.kind = LineKind::kSection;
    // Anything after ']' is ignored: "[Main] ; x" is the section "Main".
    parsed.name = Trimmed(text.substr(1, close - 1));
    return parsed;
  }
  parsed.kind = LineKind::kKey;
  const size_t equals = text.find('=');
  // A line without '=' is a key with an empty value, so it can be found and its line rewritten.
  if (equals == std::string::npos) {
    parsed.name = text;
  } else {
    parsed.name = Trimmed(text.substr(0, equals));
    parsed.value = Trimmed(text.substr(equals + 1));
  }
  return parsed;
}

// Where a key sits: the index of its line, or of the section it belongs in.
struct Location {
  int section_line = -1;  // the first section of that name
  int key_line = -1;      // the first line of the key in any such section
};

Location Find(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
  Location location;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine parsed = ParseLine(lines[i].text, i == 0);
    if (parsed.kind == LineKind::kSection) {
      // Every section header switches `inside`, so a section name that appears again later is
      // searched as well.
      inside = NamesEqual(parsed.name, section);
      // section_line keeps the first section of the name, where new keys are added.
      if (inside && location.section_line < 0) location.section_line = static_cast<int>(i);
    } else if (inside && parsed.kind == LineKind::kKey && NamesEqual(parsed.name, key)) {
      location.key_line = static_cast<int>(i);
      // The first match wins; later duplicates of the key are never read or changed.
      break;
    }
  }
  return location;
}

std::string Unquoted(const std::string& value) {
  // Only a matching pair comes off: 'a' gives a, while a value opening with ' and closing with "
  // keeps both marks.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The bytes of the UTF-8 sequence at text[i] (1 for a stray byte) and the
// UTF-16 units it stands for.
void MeasureCharacter(const std::string& text, size_t i, size_t* bytes, DWORD* units) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = 1;
  // A four-byte sequence counts as two UTF-16 units (a surrogate pair), and every shorter sequence
  // counts as one.
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  }
  for (size_t k = 1; k < length; ++k) {
    // A sequence with a missing or wrong continuation byte, or one cut off by the end of the text,
    // counts as a single stray byte.
    if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
      length = 1;
      break;
    }
  }
  *bytes = length;
  *units = length == 4 ? 2 : 1;
}

DWORD CopyLimited(const std::string& text, std::string* out, DWORD size) {
  out->clear();
  if (size == 0) return 0;
  DWORD used = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t bytes = 0;
    DWORD units = 0;
    MeasureCharacter(text, i, &bytes, &units);
    // size - 1 leaves room for the terminator Windows would write. Example: with size 3 and the
    // text a, é, then a four-byte character, a takes the count to 1 and é to 2, and the loop stops
    // before the last character, which needs 2 more.
    if (used + units > size - 1) break;
    used += units;
    i += bytes;
  }
  // Copies whole sequences only, so no character is split; `used` counts UTF-16 units, not bytes.
  out->assign(text, 0, i);
  return used;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

bool IsWritable(const std::string& section, const std::string& key, const std::string& value) {
  // A section or key of blanks alone would be trimmed to nothing when read back.
  if (Trimmed(section).empty() || Trimmed(key).empty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  // A ']' would end the section name early, and an '=' would split the key, when the line is
  // parsed again.
  if (section.find(']') != std::string::npos || key.find('=') != std::string::npos) return false;
  const std::string name = Trimmed(key);
  // A key starting with '[' or ';' would read back as a section line or a comment.
  return name[0] != '[' && name[0] != ';';
}

// Sets `key` in `section` to `value` among the lines: the key's line is
// changed, or a new one added after the section's last line that is not
// blank, or a new section with it at the end.
void SetLine(std::vector<Line>* lines_in, const std::string& section, const std::string& key,
             const std::string& value, const std::string& end) {
  std::vector<Line>& lines = *lines_in;
  const Location location = Find(lines, section, key);
  if (location.key_line >= 0) {
    const size_t at = static_cast<size_t>(location.key_line);
    const ParsedLine parsed = ParseLine(lines[at].text, at == 0);
    // A byte-order mark on the first line is kept in front of the rewritten key.
    const std::string bom = at == 0 && lines[at].text.compare(0, 3, "\xEF\xBB\xBF") == 0
                                ? std::string("\xEF\xBB\xBF")
                                : std::string();
    // The name is kept as the file spells it, even when `key` differs in case, while blanks around
    // the name and the old value are dropped.
    lines[at].text = bom + parsed.name + "=" + value;
    return;
  }
  // A last line without an ending gets one before anything is appended after it, and a lone CR is
  // made CR-LF, so the new line starts on a line of its own.
  if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
  if (!lines.empty() && lines.back().end == "\r") lines.back().end = "\r\n";
  Line entry{key + "=" + value, end};
  if (location.section_line >= 0) {
    size_t at = static_cast<size_t>(location.section_line) + 1;
    size_t insert_at = at;
    for (; at < lines.size(); ++at) {
      const ParsedLine parsed = ParseLine(lines[at].text, false);
      if (parsed.kind == LineKind::kSection) break;
      // insert_at follows the last line that is not blank, comments included, so blank lines
      // before the next section stay after the new key.
      if (!Trimmed(lines[at].text).empty()) insert_at = at + 1;
    }
    lines.insert(lines.begin() + static_cast<long>(insert_at), entry);
  } else {
    // With no section of the name, one is appended at the end, written with `section` as given.
    lines.push_back(Line{"[" + section + "]", end});
    lines.push_back(entry);
  }
}

}  // namespace

DWORD GetPrivateProfileString(const std::string& section, const std::string& key,
                              const std::string& default_value, std::string* out, DWORD size,
                              const std::string& file) {
  std::string text;
  bool exists = false;
  {
    std::lock_guard<std::mutex> lock(ProfileMutex());
    // The return value is ignored, so only `text` decides what is found; the lock is held for the
    // read alone, and parsing happens unlocked.
    ReadOwnFile(file, &text, &exists);
  }
  const std::vector<Line> lines = SplitLines(text);
  const Location location = Find(lines, section, key);
  if (location.key_line < 0) {
    std::string fallback = default_value;
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
    return CopyLimited(fallback, out, size);
  }
  const ParsedLine parsed =
      ParseLine(lines[static_cast<size_t>(location.key_line)].text, location.key_line == 0);
  // ParseLine has already trimmed the value; the quotes come off here, before the length limit is
  // applied.
  return CopyLimited(Unquoted(parsed.value), out, size);
}

UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                          const std::string& file) {
  std::string value;
  // The read stops at the same length Windows reads for a number.
  if (GetPrivateProfileString(section, key, std::string(), &value, 64, file) == 0) {
    return static_cast<UINT>(default_value);
  }
  uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Saturates instead of wrapping: "99999999999" gives 4294967295, and the check at each step
    // keeps the 64-bit number from overflowing.
    if (number > std::numeric_limits<UINT>::max()) return std::numeric_limits<UINT>::max();
  }
  return static_cast<UINT>(number);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
  return WritePrivateProfileStrings(section, {{key, value}}, file);
}

bool WritePrivateProfileStrings(const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& values,
                                const std::string& file) {
  // Every pair is checked before the lock is taken or the file touched, so one bad pair means
  // nothing is written.
  bool writable = !file.empty() && !values.empty();
  for (const auto& [key, value] : values) writable = writable && IsWritable(section, key, value);
  if (!writable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> lock(ProfileMutex());
  std::string text;
  bool exists = false;
  // Unlike a read, a file that cannot be read stops the write, so nothing replaces it.
  if (!ReadOwnFile(file, &text, &exists)) return false;
  std::vector<Line> lines = SplitLines(text);
  // New lines end as the file's first line does (a CR alone is a CR-LF cut
  // short); a new file gets '\n'.
  std::string end = !lines.empty() && !lines[0].end.empty() ? lines[0].end : "\n";
  if (end == "\r") end = "\r\n";
  // Each key is applied to the lines as already edited, so a key repeated in `values` ends with
  // its last value, and a section created for the first key is found by the next.
  for (const auto& [key, value] : values) SetLine(&lines, section, key, value, end);
  // The lock is still held here, so no other call in this process reads or writes between the edit
  // and the replace.
  return ReplaceOwnFile(file, JoinLines(lines));
}

}  // namespace win
