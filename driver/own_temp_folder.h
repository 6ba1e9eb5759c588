// The build's own folder in the temporary folder. Every temporary file of the
// build, and of the programs it runs (the preprocessor's, the resource
// tools' work files), goes inside it: it is made the temporary folder
// (TMPDIR) of the process and of everything it starts. A build that was
// killed leaves it; the next build removes it with everything in it.
#pragma once

#include <string>

namespace driver {

// How the names of the build's files in its own folder begin: a
// preprocessed file, and the resource builder's work folder.
constexpr char kPreprocessedPrefix[] = "kpp";
constexpr char kResourceWorkPrefix[] = "krc";

// Removes the folders of builds that were killed, makes the build's own
// folder (locked while the build runs) and makes it the temporary folder.
// Call it before any thread or child process starts. Where none can be made,
// the temporary folder stays as it was.
void UseOwnTempFolder();

// Removes the build's own folder with everything in it, and gives the
// temporary folder back.
void RemoveOwnTempFolder();

// The temporary folder as the user set it, for messages.
std::string UsersTempFolder();

}  // namespace driver
