#include "web/pak/resource_pak.h"

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/zip_member_reader.h"

std::string GetResourcePakPath() {
  const std::string folder = base::GetExecutableDirectory();
  // Without a program folder a bare name would be looked up in the current
  // folder, which may hold anything.
  if (folder.empty()) return std::string();
  return base::JoinPath(folder, kResourcePakFileName);
}

std::optional<std::string> OpenResourcePakMember(const std::string& name) {
  const std::string path = GetResourcePakPath();
  if (path.empty()) return std::nullopt;
  return ReadZipMember(path, name, kResourcePakPassword, kMaxResourcePakMemberSize);
}
