/*
 * A name can be served when its extension maps to a non-empty MIME type.
 */
#include "web/pak/resource_pak_format.h"

#include "foundation/mime_type.h"

bool IsServedPageName(const std::string& name) {
  std::string type;
  return MimeTypeFromExtension(name, &type) && !type.empty();
}
