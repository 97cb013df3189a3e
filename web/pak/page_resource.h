// What a "tbres://zip/..." request is answered with.
#pragma once

#include <optional>
#include <string>

struct PageResource {
  std::string data;       // the member's bytes, never empty
  std::string mime_type;  // from the name's extension
};

// The bundle member named by a page URL's path: `entry_name` is the path
// without its leading '/', with "%XX" escapes already decoded. Only names
// whose extension has a MIME type are served (html, js, css, png, jpg, gif,
// compared exactly); anything else, and every member that
// OpenResourcePakMember refuses, gives nothing and the request fails.
// A member the program writes itself when it starts, for values it only
// knows then, comes first: see AddProgramPageResource.
std::optional<PageResource> LoadPageResource(const std::string& entry_name);

// Serves `data` under `entry_name` (matched exactly) in place of a bundle
// member of that name, from now on; a second call replaces the first.
// Safe from any thread.
void AddProgramPageResource(const std::string& entry_name, std::string data);
