// The MIME type under which a page-bundle entry is served.
#pragma once

#include <string>

// By the text after the last '.' of `name`, compared exactly, letter case
// included: "html", "js", "css", "png", "jpg" and "gif" give their type and
// true. Any other extension gives false; a name without a dot gives true
// with no type. `type` is emptied first in every case.
bool MimeTypeFromExtension(const std::string& name, std::string* type);
