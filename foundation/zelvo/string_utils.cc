/*
 * Implements the string family declared in string_utils.h. Each public byte or W function forwards
 * to one template in the anonymous namespace, instantiated for char or char16_t, so both forms
 * share one body. The replace functions build a new string and swap it in. The two substring
 * functions share FindMarkers. Splitting and trimming rely on the standard find_first_of and
 * find_*_not_of searches over counted lengths. HexEncode and UrlEscape exist only in byte form.
 */
#include "foundation/zelvo/string_utils.h"

#include "foundation/zelvo/ascii_chars.h"

namespace zelvo {
namespace {

template <typename CharT>
using String = std::basic_string<CharT>;

// The trailing zero only ends the array; Trim passes a count of 3, so the zero itself is never
// trimmed.
template <typename CharT>
constexpr CharT kTrimSpace[] = {CharT(' '), CharT('\t'), CharT('\r'), CharT(0)};

// The trailing zero lets SplitWords build its delimiter string from the array pointer; that string
// holds only the three separators.
template <typename CharT>
constexpr CharT kWordSeparators[] = {CharT('\t'), CharT('\n'), CharT(' '), CharT(0)};

// Built into a fresh string in one pass, so a long text with many matches
// costs linear time rather than one shift of the tail per match.
template <typename CharT>
bool ReplaceAllT(String<CharT>& text, const String<CharT>& from, const String<CharT>& to) {
  // An empty `from` would match at every position, so it is refused before anything is touched.
  if (from.empty()) return false;
  size_t found = text.find(from);
  // With no match the text is left as it is, and no copy is made.
  if (found == String<CharT>::npos) return true;
  String<CharT> out;
  out.reserve(text.size());
  size_t start = 0;
  while (found != String<CharT>::npos) {
    out.append(text, start, found - start);
    out += to;
    // Searching resumes in the original text after the match, never in `out`. For example, "aXbXc"
    // with "X" -> "--" gives "a--b--c" after two finds.
    start = found + from.size();
    found = text.find(from, start);
  }
  out.append(text, start, String<CharT>::npos);
  text.swap(out);
  return true;
}

template <typename CharT>
bool ReplaceAnyOfT(String<CharT>& text, const String<CharT>& chars,
                   const String<CharT>& replacement) {
  if (chars.empty()) return false;
  size_t found = text.find_first_of(chars);
  if (found == String<CharT>::npos) return true;
  String<CharT> out;
  out.reserve(text.size());
  size_t start = 0;
  while (found != String<CharT>::npos) {
    out.append(text, start, found - start);
    out += replacement;
    // Each match is exactly one unit long, so the next search starts one past it. For example,
    // "a,b;c" with chars ",;" and "" gives "abc".
    start = found + 1;
    found = text.find_first_of(chars, start);
  }
  out.append(text, start, String<CharT>::npos);
  text.swap(out);
  return true;
}

// Finds the first `begin` and the first `end` after it; false when either is
// missing.
template <typename CharT>
bool FindMarkers(const String<CharT>& text, const String<CharT>& begin, const String<CharT>& end,
                 size_t* begin_at, size_t* end_at) {
  *begin_at = text.find(begin);
  if (*begin_at == String<CharT>::npos) return false;
  *end_at = text.find(end, *begin_at + begin.size());
  return *end_at != String<CharT>::npos;
}

template <typename CharT>
String<CharT> SubstrWithMarkersT(const String<CharT>& text, const String<CharT>& begin,
                                 const String<CharT>& end) {
  size_t begin_at, end_at;
  if (!FindMarkers(text, begin, end, &begin_at, &end_at)) return String<CharT>();
  // The length runs through the end marker. For text "a<b>c" with "<" and ">", begin_at is 1 and
  // end_at is 3, giving length 3 + 1 - 1 = 3, so the result is "<b>".
  return text.substr(begin_at, end_at + end.size() - begin_at);
}

template <typename CharT>
String<CharT> SubstrBetweenMarkersT(const String<CharT>& text, const String<CharT>& begin,
                                    const String<CharT>& end) {
  size_t begin_at, end_at;
  if (!FindMarkers(text, begin, end, &begin_at, &end_at)) return String<CharT>();
  const size_t inner = begin_at + begin.size();
  // For the same "a<b>c", inner is 2 and the length is 3 - 2 = 1, so the result is "b".
  return text.substr(inner, end_at - inner);
}

template <typename CharT>
bool EraseBetweenMarkersT(String<CharT>& text, const String<CharT>& begin, const String<CharT>& end,
                          size_t most) {
  // An empty marker would be found at every position, and the loop could erase without end.
  if (begin.empty() || end.empty()) return false;
  size_t erased = 0;
  // `most` of 0 means no limit. `erased` counts the spans removed so far.
  while (most == 0 || erased < most) {
    // The search restarts from the front because the erase moved everything after the span. For
    // example, "x[a]y[b]z" with "[", "]" and most 1 gives "xy[b]z".
    const size_t begin_at = text.find(begin);
    if (begin_at == String<CharT>::npos) break;
    const size_t end_at = text.find(end, begin_at);
    if (end_at == String<CharT>::npos) break;
    text.erase(begin_at, end_at + end.size() - begin_at);
    ++erased;
  }
  return true;
}

template <typename CharT>
std::vector<String<CharT>> SplitOnAnyOfT(const String<CharT>& text,
                                         const String<CharT>& delimiters) {
  std::vector<String<CharT>> parts;
  parts.reserve(10);
  size_t start = 0;
  for (;;) {
    const size_t found = text.find_first_of(delimiters, start);
    // When no delimiter remains, the rest becomes the last part. For an empty text or empty
    // delimiters, the whole text becomes one part, possibly empty.
    if (found == String<CharT>::npos) {
      parts.emplace_back(text, start, String<CharT>::npos);
      break;
    }
    // Only a leading delimiter makes found equal start, because after the first pass start always
    // sits on a non-delimiter. So no empty part is made.
    if (found != start) parts.emplace_back(text, start, found - start);
    // The whole run of delimiters is skipped. When only delimiters remain, the loop ends with no
    // trailing empty part. For example, ",a,,b," with "," gives {"a", "b"}.
    start = text.find_first_not_of(delimiters, found + 1);
    if (start == String<CharT>::npos) break;
  }
  return parts;
}

template <typename CharT>
void TrimCharsT(String<CharT>& text, const CharT* chars, size_t count, bool trim_start,
                bool trim_end) {
  if (trim_end) {
    // `count` limits the set, so `chars` need not be zero-terminated and may hold zero units.
    const size_t last = text.find_last_not_of(chars, String<CharT>::npos, count);
    // When every unit is in the set, `last` is npos and the whole text is erased.
    text.erase(last == String<CharT>::npos ? 0 : last + 1);
  }
  if (trim_start) {
    // Trimming the end first leaves less to scan here. On a text already emptied, npos erases
    // nothing.
    const size_t first = text.find_first_not_of(chars, 0, count);
    text.erase(0, first == String<CharT>::npos ? String<CharT>::npos : first);
  }
}

template <typename CharT>
void ToUpperT(String<CharT>& text) {
  // Each unit is upper-cased alone through ascii::ToUpper.
  for (CharT& c : text) c = ascii::ToUpper(c);
}

// Compares `expected` with the `expected.size()` characters of `text` that
// start at `at`, the text's side folded when asked.
template <typename CharT>
bool EqualsAt(const String<CharT>& text, size_t at, const String<CharT>& expected, bool fold_case) {
  // The caller must ensure that at + expected.size() does not exceed text.size(). Both callers
  // check this before calling.
  for (size_t i = 0; i < expected.size(); ++i) {
    const CharT c = text[at + i];
    // Only the text's unit is folded. A capital letter in `expected` can therefore never match
    // when folding.
    if ((fold_case ? ascii::ToLower(c) : c) != expected[i]) return false;
  }
  return true;
}

template <typename CharT>
bool StartsWithT(const String<CharT>& text, const String<CharT>& prefix) {
  if (prefix.empty() || prefix.size() > text.size()) return false;
  // The fold flag is always true here, so StartsWith has no case-sensitive mode.
  return EqualsAt(text, 0, prefix, true);
}

template <typename CharT>
bool EndsWithT(const String<CharT>& text, const String<CharT>& suffix, bool fold_case) {
  if (suffix.empty() || suffix.size() > text.size()) return false;
  return EqualsAt(text, text.size() - suffix.size(), suffix, fold_case);
}

template <typename CharT>
String<CharT> JoinWithSpacesT(const std::vector<String<CharT>>& parts) {
  String<CharT> joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    // A separator goes before every part but the first. Empty parts still add their spaces, so
    // {"a", "", "b"} gives "a  b".
    if (i != 0) joined += CharT(' ');
    joined += parts[i];
  }
  return joined;
}

}  // namespace

// Never destroyed, so that they stay valid for code that runs during exit.
const std::string& GetEmptyString() {
  static const std::string* const empty = new std::string();
  return *empty;
}
const std::u16string& GetEmptyStringW() {
  static const std::u16string* const empty = new std::u16string();
  return *empty;
}
const std::string& GetNewline() {
  static const std::string* const newline = new std::string("\r\n");
  return *newline;
}
const std::u16string& GetNewlineW() {
  static const std::u16string* const newline = new std::u16string(u"\r\n");
  return *newline;
}

bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  return ReplaceAllT(text, from, to);
}
bool ReplaceAllW(std::u16string& text, const std::u16string& from, const std::u16string& to) {
  return ReplaceAllT(text, from, to);
}

bool ReplaceAnyOf(std::string& text, const std::string& chars, const std::string& replacement) {
  return ReplaceAnyOfT(text, chars, replacement);
}
bool ReplaceAnyOfW(std::u16string& text, const std::u16string& chars,
                   const std::u16string& replacement) {
  return ReplaceAnyOfT(text, chars, replacement);
}

std::string SubstrWithMarkers(const std::string& text, const std::string& begin,
                              const std::string& end) {
  return SubstrWithMarkersT(text, begin, end);
}
std::u16string SubstrWithMarkersW(const std::u16string& text, const std::u16string& begin,
                                  const std::u16string& end) {
  return SubstrWithMarkersT(text, begin, end);
}

std::string SubstrBetweenMarkers(const std::string& text, const std::string& begin,
                                 const std::string& end) {
  return SubstrBetweenMarkersT(text, begin, end);
}
std::u16string SubstrBetweenMarkersW(const std::u16string& text, const std::u16string& begin,
                                     const std::u16string& end) {
  return SubstrBetweenMarkersT(text, begin, end);
}

bool EraseBetweenMarkers(std::string& text, const std::string& begin, const std::string& end,
                         size_t most) {
  return EraseBetweenMarkersT(text, begin, end, most);
}
bool EraseBetweenMarkersW(std::u16string& text, const std::u16string& begin,
                          const std::u16string& end, size_t most) {
  return EraseBetweenMarkersT(text, begin, end, most);
}

std::string HexEncode(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The cast to unsigned char keeps bytes of 0x80 and above from turning negative on platforms
    // where char is signed. A negative value would index outside kDigits.
    const auto byte = static_cast<unsigned char>(c);
    // The high nibble comes first. For example, byte 0xAB gives "a" then "b".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::string UrlEscape(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string escaped;
  // This reserve covers only the unescaped case. Each escaped byte grows the output by two more
  // units.
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only space and non-ASCII bytes are escaped. For example, "a é" in UTF-8 (bytes 0x61 0x20
    // 0xC3 0xA9) gives "a%20%C3%A9".
    if (byte == ' ' || byte >= 0x80) {
      escaped += '%';
      escaped += kDigits[byte >> 4];
      escaped += kDigits[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::vector<std::string> SplitOnAnyOf(const std::string& text, const std::string& delimiters) {
  return SplitOnAnyOfT(text, delimiters);
}
std::vector<std::u16string> SplitOnAnyOfW(const std::u16string& text,
                                          const std::u16string& delimiters) {
  return SplitOnAnyOfT(text, delimiters);
}

std::vector<std::string> SplitWords(const std::string& text) {
  // The delimiter string is built from the zero-terminated array, so it holds tab, line feed and
  // space only.
  return SplitOnAnyOfT(text, std::string(kWordSeparators<char>));
}
std::vector<std::u16string> SplitWordsW(const std::u16string& text) {
  return SplitOnAnyOfT(text, std::u16string(kWordSeparators<char16_t>));
}

void Trim(std::string& text, bool trim_start, bool trim_end) {
  TrimCharsT(text, kTrimSpace<char>, 3, trim_start, trim_end);
}
void TrimW(std::u16string& text, bool trim_start, bool trim_end) {
  TrimCharsT(text, kTrimSpace<char16_t>, 3, trim_start, trim_end);
}

void TrimChars(std::string& text, const std::string& chars, bool trim_start, bool trim_end) {
  TrimCharsT(text, chars.data(), chars.size(), trim_start, trim_end);
}
void TrimCharsW(std::u16string& text, const std::u16string& chars, bool trim_start, bool trim_end) {
  TrimCharsT(text, chars.data(), chars.size(), trim_start, trim_end);
}

// Lowering is delegated to ascii::FoldToLower, while upper-casing uses the local template.
void ToLower(std::string& text) { ascii::FoldToLower(text); }
void ToLowerW(std::u16string& text) { ascii::FoldToLower(text); }
void ToUpper(std::string& text) { ToUpperT(text); }
void ToUpperW(std::u16string& text) { ToUpperT(text); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return StartsWithT(text, prefix);
}
bool StartsWithW(const std::u16string& text, const std::u16string& prefix) {
  return StartsWithT(text, prefix);
}

bool EndsWith(const std::string& text, const std::string& suffix, bool fold_case) {
  return EndsWithT(text, suffix, fold_case);
}
bool EndsWithW(const std::u16string& text, const std::u16string& suffix, bool fold_case) {
  return EndsWithT(text, suffix, fold_case);
}

std::string JoinWithSpaces(const std::vector<std::string>& parts) { return JoinWithSpacesT(parts); }
std::u16string JoinWithSpacesW(const std::vector<std::u16string>& parts) {
  return JoinWithSpacesT(parts);
}

}  // namespace zelvo
