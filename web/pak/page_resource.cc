#include "web/pak/page_resource.h"

#include <utility>

#include "foundation/mime_type.h"
#include "web/pak/resource_pak.h"

std::optional<PageResource> LoadPageResource(const std::string& entry_name) {
  // A name without a dot has no extension, and MimeTypeFromExtension would
  // answer it with an empty type.
  if (entry_name.find('.') == std::string::npos) return std::nullopt;
  std::string mime_type;
  if (!MimeTypeFromExtension(entry_name, &mime_type) || mime_type.empty()) return std::nullopt;
  std::optional<std::string> data = OpenResourcePakMember(entry_name);
  if (!data) return std::nullopt;
  return PageResource{std::move(*data), std::move(mime_type)};
}
