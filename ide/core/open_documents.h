// The documents open when the program ends, as the workspace keeps them so
// that the next plain start opens them again.
#pragma once

#include <string>
#include <vector>

#include "ide/core/settings.h"

namespace obrenta {

struct WorkspaceDocument {
  std::string path;      // an untitled document's is only its name ("unnamed1")
  bool hasFile = false;  // loaded from a file or saved to one
};

// The path under which the workspace keeps the document; empty for one that
// has no file, which is not kept.
std::string KeptPath(const WorkspaceDocument& document);

// Keeps the documents that have a file, in order, in place of those kept before.
void SaveOpenDocuments(ISettings& settings, const std::vector<WorkspaceDocument>& documents);
// The paths kept, in order.
std::vector<std::string> LoadOpenDocuments(const ISettings& settings);

}  // namespace obrenta
