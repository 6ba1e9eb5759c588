// The user's record of where the private folders of runs lie, so that a run
// finds the folders that killed runs left without listing the folders that
// hold them (a temporary folder or a project folder of many thousand
// entries). One empty file per private folder, in a folder of the user's own
// in the user's cache folder ("pelmora/private-folders"), named after the
// device and inode of the folder that holds it and its name there.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace pelmora {

// Notes the folder `name` of the folder that `holder` describes. False when
// the user has no record (no cache folder of the user's own).
bool RecordFolder(const struct stat& holder, const std::string& name);

// Whether the folder is noted.
bool IsFolderRecorded(const struct stat& holder, const std::string& name);

// Takes the note away.
void ForgetFolder(const struct stat& holder, const std::string& name);

// Where the note of the folder lies: the record's folder, open (-1 when the
// user has none), and the note's name in it.
int RecordFolderDescriptor();
std::string RecordName(const struct stat& holder, const std::string& name);

// The names beginning with `prefix` that are noted for the folder `holder`.
std::vector<std::string> RecordedFolders(const struct stat& holder, const std::string& prefix);

}  // namespace pelmora
