#include "app/replay/replay_folder.h"

#include "platform/base/file_util.h"
#include "platform/win/documents_folder.h"

std::string GetReplayFolder() {
  const std::string documents = win::GetDocumentsFolder();
  if (documents.empty()) return std::string();
  return base::JoinPath(documents, std::string(win::kGameDocumentsFolderName) + "/Accounts");
}
