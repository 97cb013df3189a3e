// The login store: "config/LocalInfo.ini" in the program folder, read and
// written value by value through the profile-file functions. Each call
// names the file afresh, opens, reads or rewrites it, and is done with it.
// It goes by the rules of the settings file: only a plain file of a few
// hundred bytes is read or replaced.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Section and keys of the remembered login.
constexpr char kGuestSection[] = "Guest";
constexpr char kGuestCheckKey[] = "Check";
constexpr char kGuestDoorKey[] = "Door";
constexpr char kGuestKeyKey[] = "Key";
constexpr char kGuestKey2Key[] = "Key2";

// Empty when the program folder is unknown; reads then give their defaults
// and writes fail.
std::string LocalInfoFilePath();

// False when something is at the store's path that the store may not use
// (a link, a folder, a FIFO, a device, a socket, a file it cannot read or
// one too large to be its own; see platform/win/own_file.h): it is left as
// it is, reads give the defaults and every write fails, so that nothing can
// be remembered or forgotten there.
bool LocalInfoFileUsable();

// The value, or `default_value` when the file or the key is missing; at most
// 1023 UTF-16 units of it (longer values are cut).
std::string ReadLocalInfoString(const std::string& section, const std::string& key,
                                const std::string& default_value);
// The value's leading decimal digits, or `default_value` when missing.
int ReadLocalInfoInt(const std::string& section, const std::string& key, int default_value);

// True when the value was written.
bool WriteLocalInfoString(const std::string& section, const std::string& key,
                          const std::string& text);
// Writes the number in decimal; true when it was written.
bool WriteLocalInfoInt(const std::string& section, const std::string& key, int value);
// Writes several values of one section in one rewrite of the file: all of
// them or none. True when they were written.
bool WriteLocalInfoStrings(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values);
