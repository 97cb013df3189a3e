// What the page bundle's reader and its packer agree on.
#pragma once

#include <cstdint>
#include <string>

// The bundle's file name in the program folder.
inline constexpr char kResourcePakFileName[] = "resources.pak";

// One password opens every member of the bundle.
inline constexpr char kResourcePakPassword[] = "{6F1D2A97-3C48-4E05-9B7A-C2D8E41F0356}";

// No page, script or image comes near this size. A member whose header
// claims more is damaged or forged: the reader refuses it before allocating
// anything, and the packer refuses to write one.
inline constexpr uint64_t kMaxResourcePakMemberSize = uint64_t{64} << 20;

// True when a member of this name can ever be served: its extension has a
// MIME type (html, js, css, png, jpg, gif, compared exactly). Names without
// an extension are not served either.
bool IsServedPageName(const std::string& name);
