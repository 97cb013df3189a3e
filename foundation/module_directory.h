// The program's folder, from which every program-relative path is built.
#pragma once

#include <string>

// SubstrBeforeLast flags.
constexpr unsigned kKeepSeparator = 1;    // keep the character itself
constexpr unsigned kWholeWhenAbsent = 2;  // the whole text when it is absent

// The prefix of `text` up to the last occurrence of `ch` (see the flags).
std::string SubstrBeforeLast(const std::string& text, char ch, unsigned flags);
std::u16string SubstrBeforeLast(const std::u16string& text, char16_t ch, unsigned flags);

// The program's folder, canonical, ending in exactly one '/'; empty when the
// program's file name cannot be read. UTF-8.
std::string GetModuleDirectory();
// The same folder as a byte string. On Linux the system's byte encoding is
// UTF-8, so it is the same text as GetModuleDirectory.
std::string GetModuleDirectoryA();

// The module-handle slot: nothing sets it, so it is always null.
void* GetModuleInstance();
