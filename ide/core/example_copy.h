// Examples installed for every user may lie in a folder the user cannot
// write, where they could not be built. Such an example is copied, once, into
// the user's own examples folder, and the copy is opened in its place.
#pragma once

#include <string>

namespace obrenta {

struct ExampleToOpen {
  std::string projectPath;  // the project to open
  std::string error;        // why the example could not be copied; then no path
};

// "Pelmora Examples" in the user's home folder; empty without a home folder.
std::string UserExamplesFolder();

// Whether the user may make files in the folder. A folder that grants
// nobody the right to write counts as read-only for the superuser too.
bool IsFolderWritable(const std::string& folder);

// The project to open for an example's project path: the path itself when
// its folder is writable (or the path is empty); else the same project in the
// copy of its folder in userExamplesFolder, made now unless it exists.
ExampleToOpen ResolveExampleProject(const std::string& projectPath,
                                    const std::string& userExamplesFolder);

}  // namespace obrenta
