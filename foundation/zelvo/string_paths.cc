#include "foundation/zelvo/string_paths.h"

#include <vector>

#include "foundation/zelvo/ascii_chars.h"
#include "foundation/zelvo/string_utils.h"

namespace zelvo {
namespace {

template <typename CharT>
using String = std::basic_string<CharT>;

template <typename CharT>
String<CharT> WithForwardSlashes(String<CharT> path) {
  for (CharT& c : path) {
    if (c == CharT('\\')) c = CharT('/');
  }
  return path;
}

template <typename CharT>
String<CharT> StandardizeDirPathT(const String<CharT>& path) {
  String<CharT> standard = WithForwardSlashes(path);
  if (standard.empty() || standard.back() != CharT('/')) standard += CharT('/');
  return standard;
}

template <typename CharT>
void SplitFileNameT(const String<CharT>& path, String<CharT>* folder, String<CharT>* name) {
  const String<CharT> standard = WithForwardSlashes(path);
  const size_t slash = standard.rfind(CharT('/'));
  if (slash == String<CharT>::npos) {
    if (folder) folder->clear();
    if (name) *name = path;
    return;
  }
  if (folder) *folder = standard.substr(0, slash + 1);
  if (name) *name = standard.substr(slash + 1);
}

// Star matching with backtracking, in linear space: when a later literal
// fails, the most recent star takes one more character and the match resumes
// after it. Earlier stars never need to be revisited, because the most recent
// star can absorb whatever they would have taken. A star that ends the
// pattern takes the rest of the text, which must not be empty.
template <typename CharT>
bool WildcardMatchT(String<CharT> text, String<CharT> pattern, bool case_sensitive) {
  if (!case_sensitive) {
    ascii::FoldToLower(text);
    ascii::FoldToLower(pattern);
  }
  constexpr size_t kNone = String<CharT>::npos;
  size_t t = 0;
  size_t p = 0;
  size_t star = kNone;   // position of the most recent star in the pattern
  size_t star_text = 0;  // where the text stood when that star began
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == CharT('*')) {
      if (p + 1 == pattern.size()) return true;
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != kNone) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  // The text is used up. Whatever pattern is left would have to match
  // nothing, and a final star never may, so only a finished pattern matches.
  return p == pattern.size();
}

}  // namespace

std::string StandardizeDirPath(const std::string& path) { return StandardizeDirPathT(path); }
std::u16string StandardizeDirPathW(const std::u16string& path) { return StandardizeDirPathT(path); }

void SplitFileName(const std::string& path, std::string* folder, std::string* name) {
  SplitFileNameT(path, folder, name);
}
void SplitFileNameW(const std::u16string& path, std::u16string* folder, std::u16string* name) {
  SplitFileNameT(path, folder, name);
}

bool WildcardMatch(const std::string& text, const std::string& pattern, bool case_sensitive) {
  return WildcardMatchT(text, pattern, case_sensitive);
}
bool WildcardMatchW(const std::u16string& text, const std::u16string& pattern,
                    bool case_sensitive) {
  return WildcardMatchT(text, pattern, case_sensitive);
}

bool ResolveRelativePath(std::u16string* result, const std::u16string& relative,
                         const std::u16string& base, bool drop_last_part) {
  if (!result || base.empty()) return false;
  if (relative.empty()) {
    *result = base;
    return true;
  }
  std::u16string base_text = base;
  ReplaceAllW(base_text, u"/", u"\\");
  std::vector<std::u16string> parts = SplitOnAnyOfW(base_text, u"\\");
  if (parts.empty()) return false;

  std::u16string rest = relative;
  if (rest.front() == u'\\') {
    parts.resize(1);
    rest.erase(0, 1);
  }
  if (drop_last_part) {
    // The first part is the drive: dropping it would leave nothing to
    // resolve against.
    if (parts.size() < 2) return false;
    parts.pop_back();
  }

  ReplaceAllW(rest, u"/", u"\\");
  for (const std::u16string& part : SplitOnAnyOfW(rest, u"\\")) {
    if (part == u".") continue;
    if (part == u"..") {
      if (parts.size() == 1) return false;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }

  std::u16string resolved;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) resolved += u'\\';
    resolved += parts[i];
  }
  *result = resolved;
  return true;
}

}  // namespace zelvo
