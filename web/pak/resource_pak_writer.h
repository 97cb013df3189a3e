// Writes the page bundle: a zip archive whose members are deflated and
// then encrypted with the bundle password.
#pragma once

#include <string>
#include <vector>

struct PakMember {
  std::string name;  // UTF-8, '/' between folders, e.g. "img/logo.png"
  std::string data;
};

// Writes `members`, in the order given, as a zip archive at `output_path`,
// each deflated and encrypted with `password` (traditional PKWARE). Every
// member carries the same time stamp (1980-01-01 00:00) and an encryption
// header derived from its name and bytes, so the same members always give
// the same file, byte for byte. An existing file at `output_path` is
// replaced only once the new archive is complete. With no members the
// result is a valid, empty archive.
//
// Refused, with a message in `*error` and nothing written: an empty name or
// one that is not UTF-8 or longer than a zip name can be, two names that
// differ in ASCII letter case only (the reader could serve only one of
// them), and a member larger than kMaxResourcePakMemberSize.
bool WriteResourcePak(const std::string& output_path, const std::vector<PakMember>& members,
                      const std::string& password, std::string* error);
