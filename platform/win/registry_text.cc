#include "platform/win/registry_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/hex_digit.h"
#include "platform/base/write_unicode_character.h"

namespace win {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsHexDigit(char c) { return base::HexDigitToInt(static_cast<unsigned char>(c)) >= 0; }

int HexValue(char c) { return base::HexDigitToInt(static_cast<unsigned char>(c)); }

// Reads an escaped string that starts at text[*pos] (just after its opening
// character) and ends at an unescaped `close`. Escapes are those Wine writes:
// C escapes, "\xNNNN" (a UTF-16 unit, up to four hex digits) and octal; any
// other escaped character stands for itself. Unescaped bytes are taken as
// UTF-8. On success *pos is just after the closing character.
bool ReadEscaped(const std::string& text, size_t* pos, char close, std::string* out) {
  out->clear();
  uint32_t high_surrogate = 0;
  auto flush_surrogate = [&]() {
    if (high_surrogate != 0) base::WriteUnicodeCharacter(0xFFFD, out);
    high_surrogate = 0;
  };
  size_t i = *pos;
  while (i < text.size()) {
    char c = text[i];
    if (c == close) {
      flush_surrogate();
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      flush_surrogate();
      out->push_back(c);
      ++i;
      continue;
    }
    if (++i >= text.size()) break;
    c = text[i++];
    uint32_t unit = 0;
    switch (c) {
      case 'a':
        unit = 7;
        break;
      case 'b':
        unit = 8;
        break;
      case 'e':
        unit = 27;
        break;
      case 'f':
        unit = 12;
        break;
      case 'n':
        unit = 10;
        break;
      case 'r':
        unit = 13;
        break;
      case 't':
        unit = 9;
        break;
      case 'v':
        unit = 11;
        break;
      case 'x':
        for (int n = 0; n < 4 && i < text.size() && IsHexDigit(text[i]); ++n) {
          unit = unit * 16 + static_cast<uint32_t>(HexValue(text[i++]));
        }
        break;
      default:
        if (c >= '0' && c <= '7') {
          unit = static_cast<uint32_t>(c - '0');
          for (int n = 1; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n) {
            unit = unit * 8 + static_cast<uint32_t>(text[i++] - '0');
          }
        } else {
          flush_surrogate();
          out->push_back(c);
          continue;
        }
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate != 0) {
      base::WriteUnicodeCharacter(0x10000 + ((high_surrogate - 0xD800) << 10) + (unit - 0xDC00),
                                  out);
      high_surrogate = 0;
      continue;
    }
    flush_surrogate();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      base::WriteUnicodeCharacter(0xFFFD, out);
    } else {
      base::WriteUnicodeCharacter(unit, out);
    }
  }
  return false;
}

// The escaped form of `text`: '\' and the characters in `specials` get a
// backslash, control characters a C or hex escape. Other bytes, UTF-8
// included, are written as they are.
std::string Escape(const std::string& text, const char* specials) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || (c != 0 && std::strchr(specials, c) != nullptr)) {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      // Four digits, so that a hex digit that follows is never taken in.
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\x%04x", c);
      out += escape;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string TrimmedStart(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : line.substr(start);
}

// Lines are held with the CRs before their '\n' (files edited on Windows end
// lines in "\r\n"), so that a line nobody changes is written back as it was.
// The CRs at the end of a line: its line end, less the '\n'.
std::string CarriageReturns(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == '\r') --end;
  return line.substr(end);
}

std::string WithoutCarriageReturns(const std::string& line) {
  return line.substr(0, line.size() - CarriageReturns(line).size());
}

bool IsBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// True for a line that starts a value: its name in quotes, or '@'.
bool StartsEntry(const std::string& line) {
  const std::string text = TrimmedStart(line);
  return !text.empty() && (text[0] == '"' || text[0] == '@');
}

// The key name of a "[...]" line; false when the line is not one.
bool ParseKeyHeader(const std::string& line, std::string* name) {
  const std::string text = TrimmedStart(line);
  if (text.empty() || text[0] != '[') return false;
  size_t pos = 1;
  return ReadEscaped(text, &pos, ']', name);
}

// Bytes written as comma-separated hex pairs, with "\" and a line end
// between lines.
bool ParseHexBytes(const std::string& text, std::string* bytes) {
  bytes->clear();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '\\' && (i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r')) {
      ++i;
    } else if (i + 1 < text.size() && IsHexDigit(c) && IsHexDigit(text[i + 1])) {
      bytes->push_back(static_cast<char>(HexValue(c) * 16 + HexValue(text[i + 1])));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

bool IsOnlyBlanks(const std::string& text, size_t from) {
  return text.find_first_not_of(" \t\r", from) == std::string::npos;
}

}  // namespace

bool RegistryNamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool ParseRegistryValueLine(const std::string& entry, std::string* name, RegistryValue* value) {
  const std::string text = TrimmedStart(entry);
  size_t pos = 0;
  if (text.empty()) return false;
  if (text[0] == '@') {
    name->clear();
    pos = 1;
  } else if (text[0] == '"') {
    pos = 1;
    if (!ReadEscaped(text, &pos, '"', name)) return false;
  } else {
    return false;
  }
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos >= text.size() || text[pos] != '=') return false;
  ++pos;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  const std::string data = text.substr(pos);

  DWORD type = REG_SZ;
  size_t string_start = std::string::npos;
  if (!data.empty() && data[0] == '"') {
    string_start = 1;
  } else if (data.compare(0, 4, "str(") == 0) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(data.c_str() + 4, &end, 16);
    if (end == data.c_str() + 4 || end[0] != ')' || end[1] != ':' || end[2] != '"') return false;
    type = static_cast<DWORD>(number);
    string_start = static_cast<size_t>(end - data.c_str()) + 3;
  }
  if (string_start != std::string::npos) {
    size_t end = string_start;
    std::string string_value;
    if (!ReadEscaped(data, &end, '"', &string_value) || !IsOnlyBlanks(data, end)) return false;
    value->type = type;
    value->data = string_value;
    return true;
  }
  if (data.compare(0, 6, "dword:") == 0) {
    const std::string digits = data.substr(6, 8);
    if (digits.size() != 8 || !IsOnlyBlanks(data, 14)) return false;
    uint32_t number = 0;
    for (char c : digits) {
      if (!IsHexDigit(c)) return false;
      number = number * 16 + static_cast<uint32_t>(HexValue(c));
    }
    value->type = REG_DWORD;
    value->data.clear();
    for (int shift = 0; shift < 32; shift += 8) {
      value->data.push_back(static_cast<char>((number >> shift) & 0xFF));
    }
    return true;
  }
  if (data.compare(0, 3, "hex") == 0) {
    size_t colon = 4;
    type = REG_BINARY;
    if (data.size() > 3 && data[3] == '(') {
      char* end = nullptr;
      const unsigned long number = std::strtoul(data.c_str() + 4, &end, 16);
      if (end == data.c_str() + 4 || end[0] != ')') return false;
      type = static_cast<DWORD>(number);
      colon = static_cast<size_t>(end - data.c_str()) + 1;
    } else {
      colon = 3;
    }
    if (colon >= data.size() || data[colon] != ':') return false;
    std::string bytes;
    if (!ParseHexBytes(data.substr(colon + 1), &bytes)) return false;
    value->type = type;
    value->data = bytes;
    return true;
  }
  return false;
}

std::string FormatRegistryValueLine(const std::string& name, const RegistryValue& value) {
  std::string line = name.empty() ? std::string("@=") : "\"" + Escape(name, "\"") + "\"=";
  char buffer[32];
  switch (value.type) {
    case REG_SZ:
      return line + "\"" + Escape(value.data, "\"") + "\"";
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
      std::snprintf(buffer, sizeof(buffer), "str(%x):\"", static_cast<unsigned>(value.type));
      return line + buffer + Escape(value.data, "\"") + "\"";
    case REG_DWORD:
      if (value.data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) {
          number = number * 256 + static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
        }
        std::snprintf(buffer, sizeof(buffer), "dword:%08x", number);
        return line + buffer;
      }
      break;
    default:
      break;
  }
  if (value.type == REG_BINARY) {
    line += "hex:";
  } else {
    std::snprintf(buffer, sizeof(buffer), "hex(%x):", static_cast<unsigned>(value.type));
    line += buffer;
  }
  for (size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(buffer, sizeof(buffer), i == 0 ? "%02x" : ",%02x",
                  static_cast<unsigned char>(value.data[i]));
    line += buffer;
  }
  return line;
}

RegistryText::RegistryText(const std::string& text) {
  // Lines, each without its line end; a final line end adds no empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  for (size_t i = 0; i < lines.size(); ++i) {
    std::string entry = lines[i];
    // A hex value goes on over lines that end in '\'. A key or a value line
    // never continues one: a damaged line ending in '\' would swallow it,
    // and with it a value set after that line.
    while (i + 1 < lines.size() && !WithoutCarriageReturns(entry).empty() &&
           WithoutCarriageReturns(entry).back() == '\\' && StartsEntry(entry) &&
           !StartsEntry(lines[i + 1]) && TrimmedStart(lines[i + 1])[0] != '[') {
      entry += "\n" + lines[++i];
    }
    std::string name;
    if (ParseKeyHeader(entry, &name)) {
      keys_.push_back(Key{name, entry, {}});
    } else if (keys_.empty()) {
      preamble_.push_back(entry);
    } else {
      keys_.back().lines.push_back(entry);
    }
  }
}

std::string RegistryText::ToString() const {
  std::string text;
  for (const std::string& line : preamble_) text += line + "\n";
  for (const Key& key : keys_) {
    text += key.header + "\n";
    for (const std::string& line : key.lines) text += line + "\n";
  }
  return text;
}

const RegistryText::Key* RegistryText::FindKey(const std::string& name) const {
  for (const Key& key : keys_) {
    if (RegistryNamesEqual(key.name, name)) return &key;
  }
  return nullptr;
}

RegistryText::Key* RegistryText::FindKey(const std::string& name) {
  for (Key& key : keys_) {
    if (RegistryNamesEqual(key.name, name)) return &key;
  }
  return nullptr;
}

int RegistryText::FindValueLine(const Key& key, const std::string& name) {
  for (size_t i = 0; i < key.lines.size(); ++i) {
    std::string line_name;
    RegistryValue ignored;
    if (ParseRegistryValueLine(key.lines[i], &line_name, &ignored) &&
        RegistryNamesEqual(line_name, name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool RegistryText::HasKey(const std::string& key) const { return FindKey(key) != nullptr; }

void RegistryText::AddKey(const std::string& key) {
  if (FindKey(key)) return;
  // New lines end as the last line of the file does.
  std::string line_end;
  if (!keys_.empty() || !preamble_.empty()) {
    std::vector<std::string>& last = keys_.empty() ? preamble_ : keys_.back().lines;
    line_end = CarriageReturns(last.empty() ? keys_.back().header : last.back());
    // A blank line before each key, as the files are laid out.
    if (last.empty() || !IsBlankLine(last.back())) last.push_back(line_end);
  }
  keys_.push_back(Key{key, "[" + Escape(key, "[]") + "]" + line_end, {}});
}

bool RegistryText::GetValue(const std::string& key, const std::string& name,
                            RegistryValue* value) const {
  const Key* found = FindKey(key);
  if (!found) return false;
  const int line = FindValueLine(*found, name);
  if (line < 0) return false;
  std::string ignored;
  return ParseRegistryValueLine(found->lines[static_cast<size_t>(line)], &ignored, value);
}

void RegistryText::SetValue(const std::string& key, const std::string& name,
                            const RegistryValue& value) {
  AddKey(key);
  Key* found = FindKey(key);
  const int line = FindValueLine(*found, name);
  if (line >= 0) {
    // The name keeps the spelling it has, as Windows keeps it.
    std::string& entry = found->lines[static_cast<size_t>(line)];
    std::string stored_name;
    RegistryValue ignored;
    ParseRegistryValueLine(entry, &stored_name, &ignored);
    entry = FormatRegistryValueLine(stored_name, value) + CarriageReturns(entry);
    return;
  }
  // After the key's last entry, before the blank lines that part it from the
  // next key; ended as the line before it is.
  size_t at = found->lines.size();
  while (at > 0 && IsBlankLine(found->lines[at - 1])) --at;
  const std::string& before = at > 0 ? found->lines[at - 1] : found->header;
  found->lines.insert(found->lines.begin() + static_cast<long>(at),
                      FormatRegistryValueLine(name, value) + CarriageReturns(before));
}

bool RegistryText::DeleteValue(const std::string& key, const std::string& name) {
  Key* found = FindKey(key);
  if (!found) return false;
  const int line = FindValueLine(*found, name);
  if (line < 0) return false;
  found->lines.erase(found->lines.begin() + line);
  return true;
}

}  // namespace win
