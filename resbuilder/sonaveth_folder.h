// The settings read that tells where the Sonaveth tools are installed.
#pragma once

#include <string>

#include "platform/win_compat.h"

namespace gastrel {

// Longest folder name kept, terminator included.
inline constexpr size_t kFolderCapacity = pelmora::kMaxPath;

// The Sonaveth folder without a trailing slash: $PELMORA_SONAVETH, else
// "Sonaveth" in the toolkit folder ($PELMORA_TOOLKIT, else the folder above
// the one that holds this library or program). False when it cannot be found,
// is too long, or is not a folder holding bin/mkmco.exe and bin/mkexe.exe.
bool FindSonavethFolder(std::string& folder);

}  // namespace gastrel
