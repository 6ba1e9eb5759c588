// What another program did to a document's file since the document read or
// wrote it, and the question asked before a save would write over that.
#pragma once

#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace obrenta {

enum class DiskChange {
  kNone,     // the file is the one the document knows
  kChanged,  // written, or another file took its name
  kGone,     // removed or renamed: no file has its name
};

// `known`: the file as the document last read or wrote it; `now`: what has
// its name now.
DiskChange ChangeOnDisk(const pelmora::FileIdentity& known,
                        const std::optional<pelmora::FileIdentity>& now);

// The question before a save over the changed or gone file: Yes writes the
// document's text, No leaves the file as it is.
std::string OverwriteQuestion(const std::string& path, DiskChange change);

}  // namespace obrenta
