// Members of the page bundle, resources.pak in the program folder.
#pragma once

#include <optional>
#include <string>

// The bundle's full path: the program folder followed by "resources.pak";
// empty when the program folder is unknown.
std::string GetResourcePakPath();

// The bytes of the bundle member `name` (the URL path without its leading
// '/'), looked up with ASCII letter case ignored. The bundle is opened
// afresh on every call, so a replaced bundle serves its new content and
// concurrent calls share nothing. Nothing comes back for a missing bundle
// or member, an empty member, and a member that is not intact (see
// ReadZipMember).
std::optional<std::string> OpenResourcePakMember(const std::string& name);
