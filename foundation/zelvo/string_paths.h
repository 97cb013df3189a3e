// Path helpers of the string family, each in a byte form on std::string and a
// W form on UTF-16 std::u16string. These are pure string operations: nothing
// here touches the file system.
#pragma once

#include <string>

namespace zelvo {

// A copy with every '\' turned into '/' and exactly one '/' added at the end
// when there is none ("" gives "/").
std::string StandardizeDirPath(const std::string& path);
std::u16string StandardizeDirPathW(const std::u16string& path);

// Splits at the last separator ('\' or '/'); the folder keeps that separator,
// written as '/', and every '\' in it becomes '/'. Without a separator the
// folder is empty and the name is the path unchanged. Either output may be
// null when it is not wanted.
void SplitFileName(const std::string& path, std::string* folder, std::string* name);
void SplitFileNameW(const std::u16string& path, std::u16string* folder, std::u16string* name);

// Matches the whole text against a pattern in which only '*' is special. A
// star stands for any run of characters, which may be empty except for a star
// that ends the pattern: that one needs at least one character, so "*" does
// not match "" and "a*" does not match "a". Without `case_sensitive` both are
// compared folded to lower case (ASCII).
bool WildcardMatch(const std::string& text, const std::string& pattern, bool case_sensitive);
bool WildcardMatchW(const std::u16string& text, const std::u16string& pattern, bool case_sensitive);

// Resolves a relative Windows-style path against a base path, as string logic
// over '\'-separated parts ('/' counts as '\'):
// - an empty relative path gives the base unchanged;
// - a relative path that begins with '\' keeps only the base's first part
//   (the drive), and a lone '\' gives that drive's root ("C:\");
// - with `drop_last_part` the base's last part (a file name) goes first;
// - "." parts are skipped, ".." removes the last base part, any other part is
//   appended;
// - the result is the parts joined by single '\'. Empty parts vanish, so a
//   UNC base ("\\server\share") loses its leading pair of backslashes.
// False, with `result` unchanged, when `result` is null, the base is empty or
// has no parts, or the resolution would remove the base's first part (by
// `drop_last_part` or by "..").
bool ResolveRelativePath(std::u16string* result, const std::u16string& relative,
                         const std::u16string& base, bool drop_last_part);

}  // namespace zelvo
