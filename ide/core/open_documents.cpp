/*
 * Keeps the paths of open documents under numbered keys in a settings section of their own, and
 * reads them back by counting up from 1.
 */
#include "ide/core/open_documents.h"

namespace obrenta {

namespace {
const std::string kSection = std::string(kWorkspace) + "/Documents";
}  // namespace

std::string KeptPath(const WorkspaceDocument& document) {
  return document.hasFile ? document.path : std::string();
}

void SaveOpenDocuments(ISettings& settings, const std::vector<WorkspaceDocument>& documents) {
  // Without this, a shorter list would leave old higher numbers behind to be loaded.
  settings.DeleteSection(kSection);
  // Counts only the documents written, since a gap in the numbers would end loading early.
  size_t n = 0;
  for (const WorkspaceDocument& document : documents)
    if (std::string path = KeptPath(document); !path.empty())
      settings.SetString(kSection, NumberedKey("Document", ++n), path);
}

std::vector<std::string> LoadOpenDocuments(const ISettings& settings) {
  std::vector<std::string> paths;
  for (size_t n = 1;; ++n) {
    std::string path = settings.GetString(kSection, NumberedKey("Document", n), "");
    if (path.empty()) return paths;
    paths.push_back(std::move(path));
  }
}

}  // namespace obrenta
