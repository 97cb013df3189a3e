/*
 * Answers page resource requests from two sources: a table the program fills while running,
 * consulted first, and then the bundle file. The table sits behind one mutex. Each lookup copies
 * the stored bytes out under that lock, so a later AddProgramPageResource cannot change data
 * already handed out.
 */
#include "web/pak/page_resource.h"

#include <map>
#include <mutex>
#include <utility>

#include "foundation/mime_type.h"
#include "web/pak/resource_pak.h"

namespace {

std::mutex& ProgramResourcesLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, std::string>& ProgramResources() {
  // Allocated and never freed, so the table stays usable during static destruction.
  static auto* resources = new std::map<std::string, std::string>();
  return *resources;
}

std::optional<std::string> FindProgramResource(const std::string& entry_name) {
  std::lock_guard<std::mutex> hold(ProgramResourcesLock());
  auto found = ProgramResources().find(entry_name);
  if (found == ProgramResources().end()) return std::nullopt;
  return found->second;
}

}  // namespace

void AddProgramPageResource(const std::string& entry_name, std::string data) {
  std::lock_guard<std::mutex> hold(ProgramResourcesLock());
  ProgramResources()[entry_name] = std::move(data);
}

std::optional<PageResource> LoadPageResource(const std::string& entry_name) {
  // A name without a dot has no extension, and MimeTypeFromExtension would
  // answer it with an empty type.
  if (entry_name.find('.') == std::string::npos) return std::nullopt;
  std::string mime_type;
  // The MIME type is settled before any data is fetched, so a name with an unserved extension
  // never reaches the table or the bundle.
  if (!MimeTypeFromExtension(entry_name, &mime_type) || mime_type.empty()) return std::nullopt;
  std::optional<std::string> data = FindProgramResource(entry_name);
  if (!data) data = OpenResourcePakMember(entry_name);
  if (!data) return std::nullopt;
  return PageResource{std::move(*data), std::move(mime_type)};
}
