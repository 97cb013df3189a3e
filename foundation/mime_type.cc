/*
 * Looks up a fixed table of six extensions to find the MIME type for an entry name.
 */
#include "foundation/mime_type.h"

bool MimeTypeFromExtension(const std::string& name, std::string* type) {
  type->clear();
  std::string::size_type dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {"html", "text/html"}, {"js", "text/javascript"}, {"css", "text/css"},
      {"png", "image/png"},  {"jpg", "image/jpg"},      {"gif", "image/gif"},
  };
  // "a.tar.gz" gives "gz" and "file." gives an empty extension, so both come out false.
  const std::string extension = name.substr(dot + 1);
  for (const auto& known : kTypes) {
    if (extension == known.extension) {
      *type = known.type;
      return true;
    }
  }
  return false;
}
