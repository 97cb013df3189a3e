/*
 * Looks up pages built into the program by name: the table maps a name to an id, and
 * LoadBinaryResource fetches that id's bytes. Id 0 also means "not found", and the table's only
 * entry has id 0, so GetResourceReader returns nothing before any load is tried.
 */
#include "web/pak/program_resources.h"

#include <utility>

namespace {

const struct {
  const char* name;
  int id;
} kResourceNames[] = {
    {"index.html", 0},
};

}  // namespace

int GetResourceId(const std::string& name) {
  for (const auto& entry : kResourceNames) {
    if (name == entry.name) return entry.id;
  }
  return 0;
}

bool LoadBinaryResource(int /*id*/, size_t* size, const void** data) {
  *size = 0;
  *data = nullptr;
  return false;
}

std::optional<std::string> GetResourceReader(const std::string& name) {
  const int id = GetResourceId(name);
  if (id == 0) return std::nullopt;
  size_t size = 0;
  const void* data = nullptr;
  if (!LoadBinaryResource(id, &size, &data)) return std::nullopt;
  return std::string(static_cast<const char*>(data), size);
}

bool GetResourceString(const std::string& name, std::string* bytes) {
  std::optional<std::string> found = GetResourceReader(name);
  if (!found) return false;
  *bytes = std::move(*found);
  return true;
}
