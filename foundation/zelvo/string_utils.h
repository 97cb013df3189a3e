// The library's small string family: replace, cut, split, trim, case-fold and
// test text. Each member comes in a byte form on std::string and, with a
// trailing W, a form on UTF-16 std::u16string; both are built from one
// template, so they behave alike unit for unit. Every function works on the
// counted length: zero units inside a string are ordinary characters.
//
// Case folding is ASCII-only (A-Z <-> a-z): it never depends on the C
// library's locale, and bytes of UTF-8 sequences and non-ASCII UTF-16 units
// pass through unchanged.
//
// This header also brings in the path members (string_paths.h) and the number
// and truth-value members (string_numbers.h), so one include gives the whole
// family.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/zelvo/string_numbers.h"
#include "foundation/zelvo/string_paths.h"

namespace zelvo {

// Shared read-only strings, made on first use and kept for the whole run.
const std::string& GetEmptyString();
const std::u16string& GetEmptyStringW();
// "\r\n".
const std::string& GetNewline();
const std::u16string& GetNewlineW();

// Replaces every occurrence of `from` by `to`, scanning left to right;
// inserted text is never searched again, so "a" -> "aa" ends. False (and the
// text unchanged) when `from` is empty.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to);
bool ReplaceAllW(std::u16string& text, const std::u16string& from, const std::u16string& to);

// Replaces every character that belongs to `chars` by `replacement`. False
// (and the text unchanged) when `chars` is empty.
bool ReplaceAnyOf(std::string& text, const std::string& chars, const std::string& replacement);
bool ReplaceAnyOfW(std::u16string& text, const std::u16string& chars,
                   const std::u16string& replacement);

// From the first `begin` through the first `end` after it, both markers
// included. Empty when either marker is missing.
std::string SubstrWithMarkers(const std::string& text, const std::string& begin,
                              const std::string& end);
std::u16string SubstrWithMarkersW(const std::u16string& text, const std::u16string& begin,
                                  const std::u16string& end);

// What lies strictly between the first `begin` and the first `end` after it.
// Empty when either marker is missing.
std::string SubstrBetweenMarkers(const std::string& text, const std::string& begin,
                                 const std::string& end);
std::u16string SubstrBetweenMarkersW(const std::u16string& text, const std::u16string& begin,
                                     const std::u16string& end);

// Erases spans from a `begin` marker through the next `end` marker, always
// starting again from the front of the text, until no span is left or `most`
// spans are gone (0: no limit). The end marker is looked for from the begin
// marker's own position, so one that overlaps the begin marker counts. False
// (and the text unchanged) when a marker is empty.
bool EraseBetweenMarkers(std::string& text, const std::string& begin, const std::string& end,
                         size_t most);
bool EraseBetweenMarkersW(std::u16string& text, const std::u16string& begin,
                          const std::u16string& end, size_t most);

// Two lower-case hexadecimal digits a byte.
std::string HexEncode(const std::string& bytes);

// Space and every byte of 0x80 or more as "%XX" (upper-case hexadecimal);
// every other byte, '%' included, unchanged.
std::string UrlEscape(const std::string& text);

// The parts between delimiters. A run of delimiters counts as one and
// delimiters at either end make no part, so a text of delimiters only gives no
// parts; an empty text gives one empty part.
std::vector<std::string> SplitOnAnyOf(const std::string& text, const std::string& delimiters);
std::vector<std::u16string> SplitOnAnyOfW(const std::u16string& text,
                                          const std::u16string& delimiters);

// SplitOnAnyOf on tab, line feed and space.
std::vector<std::string> SplitWords(const std::string& text);
std::vector<std::u16string> SplitWordsW(const std::u16string& text);

// Removes space, tab and carriage return (not line feed) from the chosen ends.
void Trim(std::string& text, bool trim_start, bool trim_end);
void TrimW(std::u16string& text, bool trim_start, bool trim_end);

// Removes the characters of `chars` from the chosen ends.
void TrimChars(std::string& text, const std::string& chars, bool trim_start, bool trim_end);
void TrimCharsW(std::u16string& text, const std::u16string& chars, bool trim_start, bool trim_end);

void ToLower(std::string& text);
void ToLowerW(std::u16string& text);
void ToUpper(std::string& text);
void ToUpperW(std::u16string& text);

// True when the text begins with `prefix`, the text's head folded to lower
// case first; the prefix is compared as given, so it must be written in lower
// case to match ("Hello" starts with "he", never with "He"). False for an
// empty prefix.
bool StartsWith(const std::string& text, const std::string& prefix);
bool StartsWithW(const std::u16string& text, const std::u16string& prefix);

// True when the text ends with `suffix`; with `fold_case` the text's tail is
// folded to lower case first (the suffix never is). False for an empty suffix.
bool EndsWith(const std::string& text, const std::string& suffix, bool fold_case);
bool EndsWithW(const std::u16string& text, const std::u16string& suffix, bool fold_case);

// The parts joined by single spaces; empty for no parts.
std::string JoinWithSpaces(const std::vector<std::string>& parts);
std::u16string JoinWithSpacesW(const std::vector<std::u16string>& parts);

}  // namespace zelvo
